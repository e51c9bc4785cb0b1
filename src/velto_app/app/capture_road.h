#pragma once
// The time one capture spends on each stage of its way to word boxes on the screen, written to
// the log at debug level when the boxes' first frame is drawn. Stages run on the UI thread
// (unmap, grab, conversion, boxes, first frame) and on the recognition worker (recognition,
// splitting); any thread may report. A new capture starts a new record.
#include <cstddef>
#include <string>

namespace CaptureRoad {

enum class Stage { Unmap, Grab, Conversion, Recognition, Splitting, Boxes, FirstFrame, Count };

// The drag was released: a new record starts now.
void begin();
// Adds `ms` to a stage of the open record; ignored when none is open.
void add(Stage stage, double ms);
// Milliseconds since the record began (0 when none is open).
double sinceBegin();
// The boxes' first frame is on the screen: writes the record's line and keeps the record open
// for its lookups. Frames before this capture's boxes were handed over, and later ones, are
// ignored.
void firstFrameDrawn(double frameMs);
// The lookups the boxes asked for in advance are done: writes their line once per record.
void lookupsDone(std::size_t count);
// The record's line as logged, e.g. "grab 2.1 ms, ... ; 96.0 ms in all" (for tests).
std::string describe(const double (&stages)[static_cast<int>(Stage::Count)], double totalMs);

} // namespace CaptureRoad
