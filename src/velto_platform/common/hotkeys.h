#pragma once
// Global hotkeys: one listener thread owns every registration with the desktop and turns each
// press into a HotkeyPressed event. Callers on other threads send it requests and wait for the answer.
#include <string>
#include <vector>

#include "velto_platform/common/keys.h"
#include "velto_platform/common/session.h"

namespace Velto::Platform::Hotkeys {

// Starts the listener once per process and returns when it can take requests (or has failed).
void start();
// Asks the listener to end and waits for it, at most about one second.
void stop();
// True when the combination is now held under `id`; a press then posts HotkeyPressed{id}.
bool bind(int id, const Combo& combo);
void unbind(int id);
// The dismiss hotkey: plain Escape while active.
void setDismissActive(bool active, int id);
// X11 only: a press of one of `ids` opens a window of the program that takes the keys (the
// capture overlay), which a window manager focuses, or the program grabs the keyboard for, only
// later. From the press the listener holds the keyboard itself, so that a key typed meanwhile
// stays the program's: Escape then posts HotkeyPressed{dismissId}. Held until letGoOfKeys.
void holdKeysAfter(const std::vector<int>& ids, int dismissId);
// Gives back the keyboard the listener holds since such a press (nothing when it holds none), and
// returns once the server has it back: the window that takes the keys now may grab them. UI thread.
void letGoOfKeys();
// Ready while the listener runs, Unavailable before start and after stop.
ServiceState state();
// The most recent refusal (a refusal text); empty when there was none; a success keeps it.
std::string lastRefusal();
// A key pressed in one of the program's windows while it holds the keyboard (see
// Overlay::placeItself): the desktop-wide shortcuts see no key then, so the window hands its keys
// on here, with the key's scancode and modifiers as GLFW gives them. A bound shortcut with a
// modifier posts HotkeyPressed and gives true; a key alone (Escape, Space) stays the window's.
// UI thread.
bool pressedInOwnWindow(int scancode, int mods);

} // namespace Velto::Platform::Hotkeys
