// The line a capture's stage times are logged as.
#include <gtest/gtest.h>

#include "velto_app/app/capture_road.h"

namespace {

constexpr int kStages = static_cast<int>(CaptureRoad::Stage::Count);

struct Case {
    const char* name;
    double stages[kStages];
    double total;
    const char* line;
};

const Case kCases[] = {
    {"every stage and the wait between them",
     {0.4, 2.0, 1.5, 60.0, 8.0, 3.0, 12.0},
     90.0,
     "unmap 0.4 ms, grab 2.0 ms, conversion 1.5 ms, recognition 60.0 ms, splitting 8.0 ms, boxes 3.0 ms, "
     "first frame 12.0 ms, waiting 3.1 ms; 90.0 ms in all"},
    // Stages timed on two threads can overlap a little; the wait is never negative.
    {"stages longer than the whole",
     {0.0, 1.0, 1.0, 50.0, 5.0, 1.0, 2.0},
     59.0,
     "unmap 0.0 ms, grab 1.0 ms, conversion 1.0 ms, recognition 50.0 ms, splitting 5.0 ms, boxes 1.0 ms, "
     "first frame 2.0 ms, waiting 0.0 ms; 59.0 ms in all"},
};

TEST(CaptureRoad, LineNamesEachStageInOrder) {
    for (const Case& c : kCases) EXPECT_EQ(CaptureRoad::describe(c.stages, c.total), c.line) << c.name;
}

} // namespace
