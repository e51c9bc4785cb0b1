#pragma once
// Keys of the main window that belong to the screen they were typed on.
// UI thread.

namespace OverlayKeys {

// The window system's key events of a pass are read after the platform's events (the
// shortcuts). A key typed just before a shortcut can therefore arrive after it: an Escape that
// closed the menu must not give up the capture the shortcut began. Call before reading the
// window events with whether the platform events just began a capture or Watch, and after.
void beforeWindowEvents(bool captureJustBegun);
void afterWindowEvents();
// True while the window events read are older than the capture just begun.
bool typedBeforeTheCapture();

} // namespace OverlayKeys
