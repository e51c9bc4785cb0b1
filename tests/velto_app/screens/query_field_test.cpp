// The lookup screens' query field: after Enter the next query's keys reach the field at once,
// in the very next frame, and replace the query searched.
#include <gtest/gtest.h>

#include <imgui.h>

#include <cstring>
#include <functional>
#include <string>

#include "support/imgui_textures.h"
#include "velto_app/screens/query_field.h"

namespace {

class QueryFieldTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.LogFilename = nullptr;
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        // Every event given for a frame counts in that frame.
        io.ConfigInputTrickleEventQueue = false;
        io.Fonts->AddFontDefault();
    }
    void TearDown() override { ImGui::DestroyContext(m_context); }

    // One frame with the field (and a settings-like field below it); `input` adds that frame's
    // events first. Returns whether the query field submitted.
    bool frame(const std::function<void(ImGuiIO&)>& input, bool focus = false) {
        input(ImGui::GetIO());
        ImGui::NewFrame();
        ImGui::Begin("screen");
        const bool entered = QueryField::draw("##query", m_query, sizeof m_query, focus);
        m_active = ImGui::IsItemActive();
        ImGui::InputText("##other", m_other, sizeof m_other);
        m_otherActive = ImGui::IsItemActive();
        ImGui::End();
        ImGui::Render();
        TestSupport::acknowledgeTextures();
        return entered;
    }
    static void none(ImGuiIO&) {}
    static void typeText(ImGuiIO& io, const char* text) { io.AddInputCharactersUTF8(text); }
    static void key(ImGuiIO& io, ImGuiKey k, bool down) { io.AddKeyEvent(k, down); }

    ImGuiContext* m_context = nullptr;
    char m_query[64] = "";
    char m_other[64] = "";
    bool m_active = false;
    bool m_otherActive = false;
};

TEST_F(QueryFieldTest, EnterSubmitsAndTheNextKeysReplaceTheQueryInTheNextFrame) {
    frame(none);
    frame(none, true);
    frame(none);
    ASSERT_TRUE(m_active) << "the field did not take the keyboard";
    frame([](ImGuiIO& io) { typeText(io, "to eat"); });
    EXPECT_TRUE(frame([](ImGuiIO& io) { key(io, ImGuiKey_Enter, true); }));
    EXPECT_STREQ(m_query, "to eat");
    EXPECT_TRUE(m_active) << "Enter let the keyboard go";

    // The very next frame's keys are the next query.
    EXPECT_FALSE(frame([](ImGuiIO& io) {
        key(io, ImGuiKey_Enter, false);
        typeText(io, "rice");
    }));
    EXPECT_STREQ(m_query, "rice");
    EXPECT_TRUE(frame([](ImGuiIO& io) { key(io, ImGuiKey_Enter, true); }));
    EXPECT_STREQ(m_query, "rice");
}

// A screen opened by its hotkey asks for the keyboard in its query field, which gets it a frame
// later: keys typed in between still reach the field, in their order.
TEST_F(QueryFieldTest, KeysTypedWhileTheFieldTakesTheKeyboardReachIt) {
    frame(none);
    frame([](ImGuiIO& io) { typeText(io, "t"); }, true);
    frame([](ImGuiIO& io) { typeText(io, "o"); });
    frame([](ImGuiIO& io) { typeText(io, " eat"); });
    ASSERT_TRUE(m_active) << "the field did not take the keyboard";
    EXPECT_STREQ(m_query, "to eat");

    // Once the field has the keyboard, nothing is handed on: the other field, given the keyboard
    // by Tab, gets only what is typed after it.
    frame([](ImGuiIO& io) { key(io, ImGuiKey_Tab, true); });
    frame([](ImGuiIO& io) { key(io, ImGuiKey_Tab, false); });
    ASSERT_TRUE(m_otherActive);
    frame([](ImGuiIO& io) { typeText(io, "5"); });
    EXPECT_STREQ(m_other, "5");
    EXPECT_STREQ(m_query, "to eat");
}

TEST_F(QueryFieldTest, OtherFieldsStillLetTheKeyboardGoAtEnter) {
    frame(none);
    // Tab moves from the query field to the other one.
    frame(none, true);
    frame(none);
    frame([](ImGuiIO& io) { key(io, ImGuiKey_Tab, true); });
    frame([](ImGuiIO& io) { key(io, ImGuiKey_Tab, false); });
    ASSERT_TRUE(m_otherActive) << "Tab did not reach the other field";
    frame([](ImGuiIO& io) { typeText(io, "2"); });
    frame([](ImGuiIO& io) { key(io, ImGuiKey_Enter, true); });
    EXPECT_STREQ(m_other, "2");
    EXPECT_FALSE(m_otherActive);
    EXPECT_FALSE(ImGui::GetIO().ConfigInputTextEnterKeepActive);
}

} // namespace
