#pragma once
// The capture-selection overlay of modes 1 (capture) and 8 (Watch zone), one frame.
void drawOCR_UI();
