#pragma once
// GNOME's and KDE's compositors hand the keyboard to XWayland only while an X11 window they
// manage has the focus: a grab by one of the program's windows that they do not manage (placed
// by the program itself, see Overlay::placeItself) hears no key while a native Wayland window is
// focused. An invisible window of ours that the window manager manages is focused through it,
// with the current server time, for as long as such a grab should hear the keys; withdrawn, the
// focus goes back to the window the learner was in. sway gives the keyboard to such windows
// itself. UI thread.
namespace Velto::Platform::Linux::KeyHolder {

// Whether this desktop needs it.
bool needed();
// Focuses the holder (on) or withdraws it (off); nothing when already so.
void want(bool on);

} // namespace Velto::Platform::Linux::KeyHolder
