#pragma once
// The capture status: what the toast says about a capture, where, and for how long. UI thread.
#include <string>

// The captured rectangle's top-left corner (desktop pixels) and whether the engine is ready.
void noteCaptureSubmitted(double x, double y, bool ready);
void showCaptureFailed(double x, double y, bool refused, const std::string& reason);
void hideCaptureStatus();
// Once every main-loop pass.
void updateCaptureStatus();
// Where the toast stands for a capture whose top-left corner is (x, y).
int captureStatusY(double y);
