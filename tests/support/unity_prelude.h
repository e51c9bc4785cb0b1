#pragma once
// Put before every file of a test program's batch: GoogleTest is then read before any file of
// the batch brings in Xlib, whose macros (None, Bool, Status...) break GoogleTest's headers.
#include <gtest/gtest.h>
