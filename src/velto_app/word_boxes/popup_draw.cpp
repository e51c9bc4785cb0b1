// Drawing one word box, and a set of boxes inside another window.
#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>
#include <imgui_internal.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/jtext/jtext_widget.h"
#include "velto_app/theme/velto_theme.h"
#include "velto_app/word_boxes/word_popups.h"

namespace VeltoUI::Popups {
namespace {

// The inner margin on each side of a box. layoutFor takes it off twice and drawOne shifts the text
// by it once, so both must use the same value or the words leave the box's middle.
constexpr float kPadding = 4.0f;
constexpr ImGuiWindowFlags kBoxFlags =
    ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
    ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse |
    ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
    ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;

// Holds a box's colours and sizes on ImGui's style stacks for as long as it lives. The counts in
// the destructor, seven variables and four colours, must match the pushes above; a push added
// without its pop leaks the style into whatever is drawn next. Window and child variants are both
// set because drawOne can open either.
struct BoxStyle {
    BoxStyle(float alpha) {
        const VeltoPalette& p = veltoTheme();
        ImGui::PushStyleColor(ImGuiCol_WindowBg, p.boxGround);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, p.boxGround);
        ImGui::PushStyleColor(ImGuiCol_Border, p.boxBorder);
        ImGui::PushStyleColor(ImGuiCol_Text, p.boxText);
        ImGui::PushStyleVar(ImGuiStyleVar_Alpha, alpha);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 2.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 2.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(kPadding, kPadding));
        // A box is as large as its line, however small: at the usual least window size (32
        // pixels) a box of one small character drew its ground and outline over its neighbour.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    }
    ~BoxStyle() {
        ImGui::PopStyleVar(7);
        ImGui::PopStyleColor(4);
    }
};

// Lays the words out inside the padding. A fontSize of 0 lets the layout choose the size that
// fits; a positive one asks for that size. It measures with the current ImGui font, so the result
// belongs to the context it was made in.
JText::Layout layoutFor(const Model& model, const std::vector<JText::Token>& tokens, ImVec2 size, float fontSize) {
    JText::Request request;
    request.tokens = tokens;
    request.orientation = model.vertical ? 1 : 0;
    request.fontSize = fontSize;
    request.boxWidth = std::max(1.0f, size.x - 2 * kPadding);
    // A box thinner than its padding still gets one pixel: a height of 6 would leave 6 - 8 = -2.
    request.boxHeight = std::max(1.0f, size.y - 2 * kPadding);
    request.wrapLength = 0;
    request.rubyScale = 0.5f;
    request.gap = 0;
    request.spacing = 0;
    return JText::layout(request, JText::measureWithCurrentFont());
}

ImVec2 boxSize(const Model& model) {
    return ImVec2(static_cast<float>(model.rect.right - model.rect.left),
                  static_cast<float>(model.rect.bottom - model.rect.top));
}

} // namespace

// Gives each line the smallest font size among lines of its direction and nearly its thickness. At
// thicknesses 40 and 36 the difference of 4 is within 0.15 * 40 = 6, so sizes 30 and 26 both
// become 26; at 40 and 33 the difference is 7 and each keeps its own.
std::vector<float> sharedFontSizes(const std::vector<FittedLine>& lines) {
    // Boxes within this share of each other's thickness hold lines printed at one size.
    constexpr float kSameSize = 0.15f;
    std::vector<float> sizes(lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        sizes[i] = lines[i].fontSize;
        for (const FittedLine& other : lines) {
            if (other.vertical != lines[i].vertical || other.fontSize <= 0) continue;
            const float larger = std::max(other.thickness, lines[i].thickness);
            if (larger <= 0 || std::abs(other.thickness - lines[i].thickness) > kSameSize * larger) continue;
            // Compares with the sizes passed in, not those already lowered, so the order of lines
            // does not matter and a small size does not spread along a chain of gradually thinner
            // boxes.
            sizes[i] = std::min(sizes[i], other.fontSize);
        }
    }
    return sizes;
}

// The three vectors run in parallel, one entry per box. New boxes are fitted alone, then those
// larger than their group's shared size are laid out again; when each cache is still good for this
// context, nothing is computed.
void fitAtSharedSizes(const std::vector<const Model*>& models, const std::vector<const std::vector<JText::Token>*>& tokens,
                      const std::vector<LayoutCache*>& caches) {
    ImGuiContext* context = ImGui::GetCurrentContext();
    bool fresh = false;
    for (std::size_t i = 0; i < models.size(); ++i) {
        LayoutCache& cache = *caches[i];
        if (cache.layout && cache.context == context) continue;
        // Fitted alone first: the sizes are known only then.
        cache.layout = layoutFor(*models[i], *tokens[i], boxSize(*models[i]), 0);
        cache.context = context;
        cache.fixedSize = 0;
        cache.logged = false;
        fresh = true;
    }
    if (!fresh) return;
    std::vector<FittedLine> lines(models.size());
    for (std::size_t i = 0; i < models.size(); ++i) {
        const ImVec2 size = boxSize(*models[i]);
        const LayoutCache& cache = *caches[i];
        // Thickness is measured across the line: width for vertical text, height for horizontal. A
        // box shrunk earlier enters with its shrunk size, so a later pass can lower it further but
        // not enlarge it.
        lines[i] = {models[i]->vertical ? size.x : size.y, models[i]->vertical,
                    cache.fixedSize > 0 ? cache.fixedSize : cache.layout->fontSize};
    }
    const std::vector<float> sizes = sharedFontSizes(lines);
    for (std::size_t i = 0; i < models.size(); ++i) {
        LayoutCache& cache = *caches[i];
        // Differences up to half a pixel are not worth a second layout: 24.0 against 24.4 stays,
        // 23.8 against 24.4 is redone.
        if (sizes[i] + 0.5f >= cache.layout->fontSize) continue;
        // Kept so that a refit in drawOne uses the shared size instead of the box's own.
        cache.fixedSize = sizes[i];
        cache.layout = layoutFor(*models[i], *tokens[i], boxSize(*models[i]), sizes[i]);
        cache.logged = false;
    }
}

BoxHit drawOne(const std::string& id, int index, const Model& model, const std::vector<JText::Token>& tokens,
               ImVec2 pos, ImVec2 size, float alpha, Host host, bool front, LayoutCache& cache) {
    BoxHit hit;
    // Made before the window opens and destroyed on return, after the matching End on every path,
    // as ImGui's stack checks need.
    const BoxStyle style(alpha);
    if (host == Host::Child) {
        ImGui::SetCursorScreenPos(pos);
        if (!ImGui::BeginChild(id.c_str(), size, ImGuiChildFlags_Borders | ImGuiChildFlags_AlwaysUseWindowPadding,
                               kBoxFlags)) {
            // ImGui wants EndChild, and End below, even when the opening call returned false.
            ImGui::EndChild();
            return hit;
        }
    } else {
        ImGui::SetNextWindowPos(pos, ImGuiCond_Always, ImVec2(0, 0));
        ImGui::SetNextWindowSize(size, ImGuiCond_Always);
        if (!ImGui::Begin(id.c_str(), nullptr, kBoxFlags)) {
            ImGui::End();
            return hit;
        }
        if (front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    }

    // Fitting the text to the box is the costly step: once per box and context.
    if (!cache.layout || cache.context != ImGui::GetCurrentContext() || !cache.logged) {
        // A layout already fitted by fitAtSharedSizes comes in here only to be logged, without a
        // second fit.
        if (!cache.layout || cache.context != ImGui::GetCurrentContext()) {
            cache.layout = layoutFor(model, tokens, size, cache.fixedSize);
            cache.context = ImGui::GetCurrentContext();
        }
        cache.logged = true;
        BT_INFO("Popup[{}]: {}, {} words, {:.0f} px, {:.0f}x{:.0f} at {},{}\n", index,
                model.vertical ? "vertical" : "horizontal", tokens.size(), cache.layout->fontSize, size.x, size.y,
                model.rect.left, model.rect.top);
        // Where each word stands on the desktop, so that a pointer can be brought onto it.
        if (host == Host::Window)
            for (const JText::PlacedWord& w : cache.layout->words) {
                if (w.token < 0 || static_cast<std::size_t>(w.token) >= tokens.size() ||
                    !tokens[static_cast<std::size_t>(w.token)].hoverable)
                    continue;
                BT_DEBUG("Popup[{}]: word '{}' at {:.0f},{:.0f} to {:.0f},{:.0f}\n", index,
                         tokens[static_cast<std::size_t>(w.token)].text, model.rect.left + kPadding + w.x0,
                         model.rect.top + kPadding + w.y0, model.rect.left + kPadding + w.x1,
                         model.rect.top + kPadding + w.y1);
            }
    }

    const ImVec2 origin(ImGui::GetWindowPos().x + kPadding, ImGui::GetWindowPos().y + kPadding);
    const JText::DrawResult drawn = JText::draw("w", *cache.layout, tokens, origin);
    hit.hovered = drawn.hovered;
    hit.clicked = drawn.clicked;
    // A click on a word is not also a click on the box. The false turns off repeats, so a held
    // button counts once; the hover test must run before the window is ended.
    if (hit.clicked < 0) hit.boxClicked = ImGui::IsWindowHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Left, false);

    if (host == Host::Child)
        ImGui::EndChild();
    else
        ImGui::End();
    return hit;
}

// Caches are matched to models by index alone, so a SetState must not be carried over to different
// models: their old layouts would be drawn.
void drawSet(const std::vector<Model>& models, ImVec2 origin, float alpha, const Sink& sink, SetState& state) {
    state.caches.resize(models.size());
    std::vector<std::vector<JText::Token>> setTokens;
    setTokens.reserve(models.size());
    for (const Model& model : models) setTokens.push_back(tokensOf(model));
    {
        std::vector<const Model*> all;
        std::vector<const std::vector<JText::Token>*> allTokens;
        std::vector<LayoutCache*> caches;
        for (std::size_t j = 0; j < models.size(); ++j) {
            all.push_back(&models[j]);
            // Taken only after setTokens is full, since growth could move its elements and leave
            // these pointers dangling.
            allTokens.push_back(&setTokens[j]);
            caches.push_back(&state.caches[j]);
        }
        fitAtSharedSizes(all, allTokens, caches);
    }
    std::string current;
    for (std::size_t j = 0; j < models.size(); ++j) {
        const Model& model = models[j];
        const std::vector<JText::Token>& tokens = setTokens[j];
        const ImVec2 pos(origin.x + static_cast<float>(model.rect.left), origin.y + static_cast<float>(model.rect.top));
        const ImVec2 size(static_cast<float>(model.rect.right - model.rect.left),
                          static_cast<float>(model.rect.bottom - model.rect.top));
        const BoxHit hit = drawOne("##set" + std::to_string(j), static_cast<int>(j), model, tokens, pos, size, alpha,
                                   Host::Child, false, state.caches[j]);
        const auto valid = [&](int i) { return i >= 0 && static_cast<std::size_t>(i) < model.words.size(); };
        if (valid(hit.clicked)) {
            const auto& word = model.words[static_cast<std::size_t>(hit.clicked)];
            if (word.isWord && sink.onWordClick) sink.onWordClick(word);
        }
        if (valid(hit.hovered)) {
            const auto& word = model.words[static_cast<std::size_t>(hit.hovered)];
            if (word.isWord) {
                // Box and word together form the key, such as "2:5", so the hover callback runs on
                // entering a word and not on every frame spent over it.
                current = std::to_string(j) + ":" + std::to_string(hit.hovered);
                if (current != state.lastHover && sink.onWordHover) sink.onWordHover(word);
            }
        }
    }
    // Empty when the pointer is on no word, so coming back to the same word reports it again.
    state.lastHover = current;
}

} // namespace VeltoUI::Popups
