#pragma once
// The rows of the notices file as the licence screens show them: each part with its licence and
// copyright line (and, where asked, its source), data sets first, then the libraries.

namespace LicenceRows {

// Draws every row; `screen` names the screen in the log, which lists the rows the first time.
void draw(const char* screen, bool withSource);

} // namespace LicenceRows
