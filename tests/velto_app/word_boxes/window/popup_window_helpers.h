#pragma once
// A private X server for the word-box tests, so that pointer moves and clicks of tests running
// beside them never land on these windows.
#include <string>

namespace PopupWindowTest {

// Starts the process's private X server once and points DISPLAY at it; false
// (with the reason) when none can be had.
bool ensurePrivateDisplay(std::string& why);

} // namespace PopupWindowTest
