// A changed frame is drawn only where it differs from the frame last shown: the box found between
// two frames holds every triangle that differs, and leaves out what both draw alike before and
// after the difference (a caret's blink is a few pixels of the window, not the window).
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "support/imgui_textures.h"
#include "velto_app/app/frame_parts.h"

namespace FramePartsTests {

using Velto::Platform::Rect;

class FramePartsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = ImGui::CreateContext();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        io.DeltaTime = 1.0f / 60.0f;
        io.IniFilename = nullptr;
        io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
        // The atlas is made and handed over in a first frame, as a renderer would.
        frame([](ImDrawList*) {});
    }
    void TearDown() override { ImGui::DestroyContext(m_context); }

    // One frame: `draw` into the foreground list; its triangles.
    std::vector<FrameParts::Piece> frame(const std::function<void(ImDrawList*)>& draw) {
        ImGui::NewFrame();
        draw(ImGui::GetForegroundDrawList());
        ImGui::Render();
        std::vector<FrameParts::Piece> pieces = FrameParts::piecesOf(ImGui::GetDrawData());
        TestSupport::acknowledgeTextures();
        return pieces;
    }

    ImGuiContext* m_context = nullptr;
};

bool inside(const ImVec4& r, const Rect& box) {
    return r.x >= box.x && r.y >= box.y && r.z <= box.x + box.width && r.w <= box.y + box.height;
}

bool apart(const ImVec4& r, const Rect& box) {
    return r.z <= box.x || r.x >= box.x + box.width || r.w <= box.y || r.y >= box.y + box.height;
}

constexpr ImU32 kGrey = IM_COL32(200, 200, 200, 255);
constexpr ImU32 kBlue = IM_COL32(40, 60, 200, 255);
// Three panels drawn in every frame, one above the other.
const ImVec4 kTop(20, 20, 780, 120), kMiddle(20, 200, 780, 300), kBottom(20, 400, 780, 500);

void panel(ImDrawList* list, const ImVec4& r, ImU32 colour = kGrey) {
    list->AddRectFilled(ImVec2(r.x, r.y), ImVec2(r.z, r.w), colour, 6.0f);
}

void panels(ImDrawList* list) {
    panel(list, kTop);
    panel(list, kMiddle);
    panel(list, kBottom);
}

struct Case {
    const char* name;
    std::function<void(ImDrawList*)> was, is;
    std::optional<ImVec4> changed; // where the frames differ (in the box); none: no box
    std::vector<ImVec4> alike;     // drawn alike by both frames (out of the box)
};

TEST_F(FramePartsTest, TheBoxHoldsWhatDiffersAndLeavesOutWhatIsDrawnAlike) {
    const ImVec4 caret(400, 230, 401, 270);
    const auto withCaret = [&](ImDrawList* l) {
        panel(l, kTop);
        panel(l, kMiddle);
        l->AddLine(ImVec2(caret.x, caret.y), ImVec2(caret.x, caret.w), IM_COL32(0, 0, 0, 255));
        panel(l, kBottom);
    };
    const Case cases[] = {
        {"alike", panels, panels, std::nullopt, {}},
        {"a caret shown between panels", panels, withCaret, caret, {kTop, kBottom}},
        {"a caret hidden", withCaret, panels, caret, {kTop, kBottom}},
        {"a panel recoloured",
         panels,
         [](ImDrawList* l) {
             panel(l, kTop);
             panel(l, kMiddle, kBlue);
             panel(l, kBottom);
         },
         kMiddle,
         {kTop, kBottom}},
        {"the first panel moved",
         panels,
         [](ImDrawList* l) {
             panel(l, ImVec4(kTop.x, kTop.y + 30, kTop.z, kTop.w + 30));
             panel(l, kMiddle);
             panel(l, kBottom);
         },
         ImVec4(kTop.x, kTop.y, kTop.z, kTop.w + 30),
         {kMiddle, kBottom}},
        {"a tooltip drawn over the last panel",
         panels,
         [](ImDrawList* l) {
             panels(l);
             panel(l, ImVec4(500, 440, 700, 480), kBlue);
         },
         ImVec4(500, 440, 700, 480),
         {kTop, kMiddle}},
        {"a change clipped away draws nothing",
         [](ImDrawList* l) {
             panels(l);
             l->PushClipRect(ImVec2(0, 0), ImVec2(800, 150));
             panel(l, ImVec4(100, 520, 300, 580));
             l->PopClipRect();
         },
         [](ImDrawList* l) {
             panels(l);
             l->PushClipRect(ImVec2(0, 0), ImVec2(800, 150));
             panel(l, ImVec4(100, 520, 300, 580), kBlue);
             l->PopClipRect();
         },
         std::nullopt,
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<FrameParts::Piece> was = frame(c.was);
        const std::vector<FrameParts::Piece> is = frame(c.is);
        const std::optional<Rect> box = FrameParts::changedBox(was, is);
        if (!c.changed) {
            EXPECT_FALSE(box.has_value());
            continue;
        }
        ASSERT_TRUE(box.has_value());
        EXPECT_TRUE(inside(*c.changed, *box)) << box->x << "," << box->y << " " << box->width << "x" << box->height;
        for (const ImVec4& alike : c.alike)
            EXPECT_TRUE(apart(alike, *box)) << box->x << "," << box->y << " " << box->width << "x" << box->height;
    }
}

// A text field's caret in its lit and dark halves of the blink: the frames differ by the caret
// alone, a box no wider than a few pixels within the field's row.
TEST_F(FramePartsTest, ACaretsBlinkIsABoxAroundTheCaret) {
    char text[64] = "nomimasu";
    ImVec4 field;
    ImGuiID fieldId = 0;
    const auto screen = [&](float blinkTime) {
        return frame([&](ImDrawList*) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(800, 600));
            ImGui::Begin("screen", nullptr, ImGuiWindowFlags_NoDecoration);
            ImGui::TextUnformatted("Enter a Japanese word or sentence:");
            if (ImGui::GetFrameCount() <= 3) ImGui::SetKeyboardFocusHere();
            fieldId = ImGui::GetID("##word");
            if (ImGuiInputTextState* state = ImGui::GetInputTextState(fieldId))
                state->CursorAnim = blinkTime;
            ImGui::InputText("##word", text, sizeof text);
            field = ImVec4(ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y, ImGui::GetItemRectMax().x,
                           ImGui::GetItemRectMax().y);
            ImGui::Button("Analyze");
            ImGui::TextUnformatted("Enter a word to see how it is built.");
            ImGui::End();
        });
    };
    ImGui::GetIO().ConfigInputTextCursorBlink = true;
    ImGui::GetIO().DeltaTime = 1e-4f;
    for (int i = 0; i < 3; ++i) screen(0.1f); // the field takes the keyboard
    ASSERT_NE(ImGui::GetInputTextState(fieldId), nullptr);
    const std::vector<FrameParts::Piece> lit = screen(0.1f);
    const std::vector<FrameParts::Piece> dark = screen(1.0f);
    const std::optional<Rect> box = FrameParts::changedBox(lit, dark);
    ASSERT_TRUE(box.has_value());
    // The caret's pixel column with the fringe a triangle may touch on either side.
    EXPECT_LE(box->width, 10);
    const Rect around{static_cast<int>(field.x) - 3, static_cast<int>(field.y) - 3,
                      static_cast<int>(field.z - field.x) + 6, static_cast<int>(field.w - field.y) + 6};
    EXPECT_TRUE(inside(ImVec4(box->x, box->y, box->x + box->width, box->y + box->height), around));
    EXPECT_FALSE(FrameParts::changedBox(lit, screen(0.1f)).has_value());
}

} // namespace FramePartsTests
