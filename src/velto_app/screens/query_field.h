#pragma once

#include <cstddef>

// The one-line query field of the lookup screens.
namespace QueryField {

// Enter submits (the call returns true) and the field keeps taking keys with its text selected,
// so the next query is typed or pasted over it at once: no key typed right after a search is
// lost to a frame in which the field had let the keyboard go.
//
// `takeKeys` asks for the keyboard, which the field gets a frame later and reads from the frame
// after. No field reads what is typed meanwhile, and ImGui drops it at the frame's end: those characters are handed on to the
// next frames until the field has the keyboard, so nothing typed as the screen opens is lost.
bool draw(const char* id, char* text, std::size_t size, bool takeKeys = false);

} // namespace QueryField
