#pragma once
// Word boxes over the screen (mode 2) as the shell sees them.
#include <string>

void drawOCR_Results();
void destroyOcrPopups();
bool hasOcrPopups();
// A recognised line with its words set apart for display; runs on the OCR worker.
std::string tokenizeForDisplay(const std::string& text);

namespace VeltoUI::Popups {
// The word-box window's own frame, after the main window was presented.
void frame();
} // namespace VeltoUI::Popups
namespace VeltoUI::PopupHost {
void shutdown();
} // namespace VeltoUI::PopupHost
