/*
 * These tests pin down the queue that carries platform events from any posting thread to one
 * reader. post() appends an event, and nextEvent() hands the oldest to the caller's variable or
 * returns false and leaves that variable untouched. The queue is reached through free functions
 * and shared by the whole process, so the fixture empties it before and after each test.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "velto_platform/common/events.h"

using namespace Velto::Platform;

namespace {
struct EmptyQueue : ::testing::Test {
    void SetUp() override { clearEvents(); }
    void TearDown() override { clearEvents(); }
};
} // namespace

// index() is the position in the variant's type list, so inserting or reordering alternatives
// shifts the numbers; adding one at the end keeps these eight.
TEST_F(EmptyQueue, AlternativesKeepTheirFixedIndices) {
    EXPECT_EQ(Event(HotkeyPressed{}).index(), 0u);
    EXPECT_EQ(Event(TrayCommand{}).index(), 1u);
    EXPECT_EQ(Event(ClipboardChanged{}).index(), 2u);
    EXPECT_EQ(Event(SessionLocked{}).index(), 3u);
    EXPECT_EQ(Event(SessionUnlocked{}).index(), 4u);
    EXPECT_EQ(Event(InstanceCommand{}).index(), 5u);
    EXPECT_EQ(Event(ServiceStateChanged{}).index(), 6u);
    EXPECT_EQ(Event(QuitRequested{}).index(), 7u);
}

TEST_F(EmptyQueue, NextEventOnEmptyQueueLeavesTheCallersEventAlone) {
    Event held = InstanceCommand{"capture", {"--x", "y"}};
    EXPECT_FALSE(nextEvent(held));
    ASSERT_TRUE(std::holds_alternative<InstanceCommand>(held));
    EXPECT_EQ(std::get<InstanceCommand>(held).command, "capture");
    EXPECT_EQ(std::get<InstanceCommand>(held).arguments, (std::vector<std::string>{"--x", "y"}));

    Event hotkey = HotkeyPressed{4, 0};
    EXPECT_FALSE(nextEvent(hotkey));
    EXPECT_EQ(std::get<HotkeyPressed>(hotkey).id, 4);
}

TEST_F(EmptyQueue, EventsComeOutInOrderAndReplaceWhateverTheCallerHeld) {
    post(ServiceStateChanged{"Hotkeys", ServiceState::Refused, "shortcut-taken: held"});
    post(TrayCommand{9});
    post(QuitRequested{});
    // The repeated quit is deliberate: the count of 4 shows that equal events are not merged.
    post(QuitRequested{});
    EXPECT_EQ(pendingEvents(), 4u);

    Event out = InstanceCommand{"menu", {"a"}};
    ASSERT_TRUE(nextEvent(out));
    // This reference points into out and is valid only until the next nextEvent(out) replaces the
    // contents, so its fields are checked first.
    const auto& state = std::get<ServiceStateChanged>(out);
    EXPECT_EQ(state.service, "Hotkeys");
    EXPECT_EQ(state.state, ServiceState::Refused);
    EXPECT_EQ(state.detail, "shortcut-taken: held");
    ASSERT_TRUE(nextEvent(out));
    EXPECT_EQ(std::get<TrayCommand>(out).id, 9);
    ASSERT_TRUE(nextEvent(out));
    EXPECT_TRUE(std::holds_alternative<QuitRequested>(out));
    ASSERT_TRUE(nextEvent(out));
    EXPECT_TRUE(std::holds_alternative<QuitRequested>(out));
    EXPECT_FALSE(nextEvent(out));
    EXPECT_EQ(pendingEvents(), 0u);
}

TEST_F(EmptyQueue, ClearEventsDiscardsEverything) {
    post(ClipboardChanged{});
    post(SessionLocked{});
    clearEvents();
    Event out;
    EXPECT_FALSE(nextEvent(out));
    EXPECT_EQ(pendingEvents(), 0u);
}

TEST_F(EmptyQueue, TwoProducersInterleaveWithoutLossAndKeepTheirOwnOrder) {
    constexpr int kPerProducer = 5000;
    std::thread listener([] {
        for (int i = 0; i < kPerProducer; ++i) post(HotkeyPressed{i, 0});
    });
    for (int i = 0; i < kPerProducer; ++i) post(TrayCommand{i});
    listener.join();
    // The join comes first, so both producers have finished and the count is exact: 2 * 5000 =
    // 10000.
    EXPECT_EQ(pendingEvents(), 2u * kPerProducer);

    int nextHotkey = 0, nextTray = 0;
    Event out;
    while (nextEvent(out)) {
        // Any interleaving is accepted, but each kind must come out numbered 0, 1, 2 and so on,
        // which catches loss, repeats and reordering within one producer.
        if (const auto* h = std::get_if<HotkeyPressed>(&out)) {
            EXPECT_EQ(h->id, nextHotkey++);
            EXPECT_EQ(h->reserved, 0);
        } else {
            EXPECT_EQ(std::get<TrayCommand>(out).id, nextTray++);
        }
    }
    // Events missing from the end would not upset the running comparison; only these totals reveal
    // them.
    EXPECT_EQ(nextHotkey, kPerProducer);
    EXPECT_EQ(nextTray, kPerProducer);
}
