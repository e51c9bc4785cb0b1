/*
 * Hands the window tests' display setup to TestSupport.
 */
#include "popup_window_helpers.h"

#include "support/private_x_server.h"

namespace PopupWindowTest {

// `why` passes through by reference, for the fixtures' GTEST_SKIP message.
bool ensurePrivateDisplay(std::string& why) { return TestSupport::startPrivateXServer(why); }

} // namespace PopupWindowTest
