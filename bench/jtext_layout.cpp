// Figures for Japanese text handling: reading the font tables, building the atlas with the
// vertical forms, laying out a sentence at a fixed size and fitted to boxes, and ordering
// and filtering the boxes of a busy capture.
#include "support/bench_help.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/jtext/jtext_widget.h"
#include "velto_app/text/popup_text.h"
#include "velto_core/metrics/metrics.h"

#include <imgui.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>

namespace {

// Gives the mean over `rounds`, not a median. Callers pass 1 where only the first call is of
// interest, since a repeat would find the work already done.
double millis(const std::function<void()>& work, int rounds)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        work();
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::milli>(end - start).count() / rounds;
}

// `furigana` is taken by value and moved into the token; left out, it is empty, as for the
// kana-only tokens below.
JText::Token token(const char* text, std::vector<Nihongo::FuriganaSegment> furigana = {})
{
    JText::Token t;
    t.text = text;
    t.furigana = std::move(furigana);
    t.hoverable = true;
    return t;
}

} // namespace

constexpr const char* kUsage =
    "usage: bench_jtext_layout\n"
    "  Reading the font tables, building the atlas with the vertical forms, laying out a sentence\n"
    "  at a fixed size and fitted to boxes, and ordering and filtering the boxes of a busy capture.\n"
    "  No options.\n";

int main(int argc, char** argv) {
    if (const int done = BenchHelp::noOptions(argc, argv, kUsage); done >= 0) return done;
    const auto bytes = VeltoUI::Fonts::japaneseFontBytes();
    std::printf("Japanese font: %zu bytes; fallback: %zu bytes\n", bytes.size(), VeltoUI::Fonts::fallbackFontBytes().size());
    std::printf("FontTables::read:            %8.2f ms\n", millis([&] { JText::FontTables::read(bytes); }, 5));
    std::printf("VerticalFont::read:          %8.2f ms\n", millis([&] { JText::VerticalFont::read(bytes, 0xE000); }, 5));

    // The context has to exist before GetIO, and it stays alive until the last layout, because the
    // measure works with its current font.
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // A null name keeps ImGui from loading or saving a settings file in the working directory.
    io.IniFilename = nullptr;
    // No platform backend runs here, so the display size NewFrame needs is set by hand.
    io.DisplaySize = ImVec2(1920, 1080);
    // Declares that the renderer handles texture updates, which lets ImGui bake glyphs on demand
    // instead of requiring an atlas built before NewFrame. Nothing is drawn in this program.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    // Run once, as each call would add the fonts to the atlas again. It has to come before the
    // alias count, which dereferences the vertical font installed through the callback.
    std::printf("addBundled (first, reads):   %8.2f ms\n",
                millis([&] { VeltoUI::Fonts::addBundled(io.Fonts, 21, JText::installVerticalFont); }, 1));
    std::printf("aliases: %zu\n", JText::installedVerticalFont()->aliases.size());

    std::vector<JText::Token> tokens;
    // Six repeats of four tokens make a sentence of 24 words, 12 of them with furigana.
    for (int i = 0; i < 6; ++i) {
        tokens.push_back(token("\u65E5\u672C\u8A9E", {{"\u65E5\u672C\u8A9E", "\u306B\u307B\u3093\u3054"}}));
        tokens.push_back(token("\u3092"));
        tokens.push_back(token("\u52C9\u5F37", {{"\u52C9\u5F37", "\u3079\u3093\u304D\u3087\u3046"}}));
        tokens.push_back(token("\u3057\u3066\u3044\u307E\u3059\u3002"));
    }
    // The font is measured inside a frame, since NewFrame is what makes a font current.
    ImGui::NewFrame();
    const JText::Measure measure = JText::measureWithCurrentFont();
    JText::Request fixed;
    fixed.fontSize = 21;
    fixed.wrapLength = 600;
    fixed.tokens = tokens;
    // This single run must stay ahead of the 50 rounds below: it bears the cost of baking the
    // glyphs at this size, which they then find ready.
    std::printf("layout, %zu words, 21 px:    %8.3f ms (first, glyphs baked)\n", tokens.size(),
                millis([&] { JText::layout(fixed, measure); }, 1));
    std::printf("layout, %zu words, 21 px:    %8.3f ms\n", tokens.size(), millis([&] { JText::layout(fixed, measure); }, 50));
    // Copied from `fixed`, so that only the orientation differs between the two figures.
    JText::Request vertical = fixed;
    vertical.orientation = 1;
    std::printf("layout vertical, 21 px:      %8.3f ms\n", millis([&] { JText::layout(vertical, measure); }, 50));
    // No font size is set here; the box is given instead, and the layout reports the size it
    // settled on.
    JText::Request fit;
    fit.tokens = tokens;
    fit.boxWidth = 300;
    fit.boxHeight = 200;
    // This untimed call supplies the size for the printed line and also goes first, so the ten
    // timed rounds repeat a fit already made once.
    const JText::Layout fitted = JText::layout(fit, measure);
    std::printf("fit to 300x200 -> %.1f px:   %8.3f ms\n", fitted.fontSize, millis([&] { JText::layout(fit, measure); }, 10));
    fit.boxWidth = 1200;
    fit.boxHeight = 600;
    const JText::Layout big = JText::layout(fit, measure);
    std::printf("fit to 1200x600 -> %.1f px:  %8.3f ms\n", big.fontSize, millis([&] { JText::layout(fit, measure); }, 10));
    ImGui::EndFrame();
    ImGui::DestroyContext();

    // The fixed seed gives the same boxes on every run with the same standard library, so figures
    // can be compared.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(0, 1800), size(10, 60);
    std::vector<PopupText::TextBox> boxes;
    std::vector<std::string> texts;
    for (int i = 0; i < 300; ++i) {
        // Values in braces are evaluated left to right, so the draws keep their order. The first
        // lies in 0 to 1800, the second in 0 to 900, the third in 40 to 240 and the fourth in 10
        // to 60; the flag is true for 100 of the 300 boxes.
        boxes.push_back({pos(rng), pos(rng) * 0.5f, size(rng) * 4, size(rng), i % 3 == 0});
        // Texts and boxes are filled in step, so that index i means the same box in both; every
        // fourth text is kana only.
        texts.push_back(i % 4 == 0 ? "\u306B\u307B\u3093" : "\u65E5\u672C\u8A9E\u3092");
    }
    std::printf("readingOrder, 300 boxes:     %8.3f ms\n", millis([&] { PopupText::readingOrder(boxes); }, 50));
    std::printf("printedFurigana, 300 boxes:  %8.3f ms\n", millis([&] { PopupText::printedFurigana(boxes, texts); }, 50));
    std::printf("\n%s", Velto::Metrics::report().c_str());
    return 0;
}
