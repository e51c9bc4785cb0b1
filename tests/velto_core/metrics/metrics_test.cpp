/*
 * Times one site from several threads and checks that no call is lost and that the site shows up
 * in the snapshot and the report.
 */
#include <gtest/gtest.h>

#include <thread>

#include "velto_core/metrics/metrics.h"

TEST(Metrics, ScopedTimerCountsEveryScopeFromAnyThread) {
    // Static, so the lambda can use it without a capture.
    static Velto::Metrics::Site site{"metrics_test_site"};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i) Velto::Metrics::ScopedTimer timer{site};
        });
    // The joins come first, so all 4 * 1000 calls are counted.
    for (auto& t : threads) t.join();
    EXPECT_EQ(site.calls(), 4000u);
    EXPECT_GE(site.totalNs(), site.maxNs());

    bool listed = false;
    for (const auto& s : Velto::Metrics::snapshot())
        if (s.name == "metrics_test_site") listed = s.calls == 4000;
    EXPECT_TRUE(listed);
    EXPECT_NE(Velto::Metrics::report().find("metrics_test_site"), std::string::npos);
}
