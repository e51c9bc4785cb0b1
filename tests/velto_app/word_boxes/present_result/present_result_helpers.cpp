// Presenting a result queues its words with the process-wide lookup service, whose worker
// uses data that is destroyed at exit; like the program, the tests end it before that.
#include <gtest/gtest.h>

#include "velto_app/lookup/velto_snippet.h"

namespace {

class StopTheServiceAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override {
        if (SnippetProcessor::exists()) SnippetProcessor::get()->stopAndJoin();
    }
};

[[maybe_unused]] ::testing::Environment* const g_stopTheService =
    ::testing::AddGlobalTestEnvironment(new StopTheServiceAtTheEnd);

} // namespace
