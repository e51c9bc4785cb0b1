#pragma once
// The fixture of tests that drive the program on the process's private X server; each test is
// skipped where none can start.
#include <string>

#include <gtest/gtest.h>

#include "program_helpers.h"

namespace ShellTest {

class OnPrivateDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!startPrivateDisplay(why)) GTEST_SKIP() << why;
    }
};

} // namespace ShellTest
