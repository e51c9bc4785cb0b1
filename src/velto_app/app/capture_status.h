#pragma once
// The capture status: what the toast says about a capture, where, and for how long. UI thread.
#include <string>

// The captured rectangle's top-left corner (desktop pixels) and whether the engine is ready.
void noteCaptureSubmitted(double x, double y, bool ready);
// The desktop is asking the learner whether to share the screen; shown until hidden.
void showCaptureWaiting(int x, int y);
void showCaptureFailed(double x, double y, bool refused, const std::string& reason);
void hideCaptureStatus();
// Ends the wait for a result and shows, as an error for `seconds`, how it turned out.
void showCaptureOutcome(const std::string& text, double seconds);
// glfwGetTime() seconds when the last capture was handed to recognition.
double captureSubmittedAt();
bool awaitingCaptureResult();
// The message last shown, and whether it is an error.
const std::string& captureStatusText();
bool captureStatusIsError();
// A capture is on its way to its result, or its status is still on the screen: nothing opens by
// itself over it.
bool captureInProgress();
// Once every main-loop pass.
void updateCaptureStatus();
// Where the toast stands for a capture whose top-left corner is (x, y).
int captureStatusY(double y);
