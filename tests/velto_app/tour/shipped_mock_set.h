#pragma once
// The tour's mock set as the program ships it.
#include <gtest/gtest.h>

#include "velto_app/tour/tour_mock.h"

namespace TourTest {

// The loaded set; a failed load fails the test that asked and gives an empty set.
inline const Tour::MockSet& shipped() {
    const Tour::MockSet* set = Tour::mockSet();
    EXPECT_NE(set, nullptr);
    static const Tour::MockSet empty;
    return set != nullptr ? *set : empty;
}

} // namespace TourTest
