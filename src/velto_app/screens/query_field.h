#pragma once

#include <cstddef>

// The one-line query field of the lookup screens.
namespace QueryField {

// Enter submits (the call returns true) and the field keeps taking keys with its text selected,
// so the next query is typed or pasted over it at once: no key typed right after a search is
// lost to a frame in which the field had let the keyboard go.
//
// `takeKeys` asks for the keyboard, which the field gets a frame later and reads keys from the
// frame after. ImGui drops what is typed meanwhile: the field keeps those characters and takes
// them ahead of the later ones, so nothing typed as the screen opens is lost.
bool draw(const char* id, char* text, std::size_t size, bool takeKeys = false);

} // namespace QueryField
