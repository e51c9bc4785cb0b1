/*
 * Turns a frame's draw data into a list of triangles, compares it with the list kept from the last
 * frame, and draws and shows the box where they differ. present() drives this: piecesOf() makes
 * the list, changedBox() and clipped() find the box, drawInto() paints it. The kept frame, the
 * flag for the back buffer and the last part are shared state that must change together. After the
 * caller has drawn and swapped a frame, the next call here draws whole, and parts can start with
 * the call after that.
 */
#include "velto_app/app/frame_parts.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>

#include <epoxy/gl.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include "velto_app/app/redraw.h"
#include "velto_platform/common/part_present.h"

namespace FrameParts {
namespace {

using Velto::Platform::Rect;

// Pixels around a triangle's bounds that its drawing may touch (a pixel whose centre it covers).
constexpr int kFringe = 2;

// A frame's triangles with the conditions it was drawn under. A difference in size, damage count
// or state makes the triangle comparison worthless, so present() checks these first.
struct Shown {
    std::vector<Piece> pieces;
    int width = 0, height = 0;
    std::uint64_t damage = 0;
    std::uint64_t state = 0;
};

std::optional<Shown> g_last;  // the frame last shown, or handed to the caller to swap
// The back buffer holds g_last whole. After a swap it is drawn whole once more and shown without
// one: software OpenGL takes a new window size only at the frame after a swap.
bool g_inBuffer = false;
// Empty after a whole frame, and also after a pass in which nothing had to be drawn.
std::optional<Rect> g_lastPart;

// The smallest box around both. An empty box adds nothing, so a clipped-away triangle does not
// pull the result towards its corner: {0,0,10,10} and {20,5,10,10} give {0,0,30,15}.
Rect unite(const Rect& a, const Rect& b) {
    if (a.width <= 0 || a.height <= 0) return b;
    if (b.width <= 0 || b.height <= 0) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.width, b.x + b.width), y1 = std::max(a.y + a.height, b.y + b.height);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Cuts a box to the frame, since the fringe can push it over an edge: {-2,-2,10,10} in a 100x100
// frame becomes {0,0,8,8}. None when nothing of it lies inside.
std::optional<Rect> clipped(const Rect& r, int width, int height) {
    const int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.width, width), y1 = std::min(r.y + r.height, height);
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    return Rect{x0, y0, x1 - x0, y1 - y0};
}

// A texture created or changed this frame is uploaded by the renderer as it draws.
bool texturesSettled(const ImDrawData* data) {
    if (data->Textures == nullptr) return true;
    // A digest holds a texture's id and not its pixels, so a texture with new contents would pass
    // for unchanged. One that is pending therefore rules out a part.
    for (const ImTextureData* texture : *data->Textures)
        if (texture->Status != ImTextureStatus_OK) return false;
    return true;
}

} // namespace

std::vector<Piece> piecesOf(const ImDrawData* data) {
    std::vector<Piece> out;
    if (data == nullptr || !data->Valid) return out;
    out.reserve(static_cast<std::size_t>(data->TotalIdxCount / 3));
    const ImVec2 origin = data->DisplayPos, scale = data->FramebufferScale;
    // What a triangle draws: its corners as drawn (place, texture place, colour), its clip
    // rectangle and its texture.
    constexpr std::size_t kCorner = sizeof(ImVec2) * 2 + sizeof(ImU32);
    // Filled field by field without gaps, so no padding byte of a struct reaches the hash and
    // equal triangles give equal bytes.
    unsigned char bytes[kCorner * 3 + sizeof(ImVec4) + sizeof(ImTextureID)];
    for (const ImDrawList* list : data->CmdLists)
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback != nullptr) continue;
            const ImTextureID texture = cmd.GetTexID();
            // The clip rectangle and texture are the same for the whole command: written once
            // behind the three corners, they stay there while the loop below rewrites the corners.
            std::memcpy(bytes + kCorner * 3, &cmd.ClipRect, sizeof cmd.ClipRect);
            std::memcpy(bytes + kCorner * 3 + sizeof cmd.ClipRect, &texture, sizeof texture);
            for (unsigned i = 0; i + 2 < cmd.ElemCount; i += 3) {
                float left = 0, top = 0, right = 0, bottom = 0;
                for (unsigned k = 0; k < 3; ++k) {
                    const ImDrawIdx index = list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i + k)];
                    // Indices count from the command's own vertex offset, not from the start of
                    // the list's vertex buffer.
                    const ImDrawVert& v = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + index)];
                    unsigned char* at = bytes + kCorner * k;
                    std::memcpy(at, &v.pos, sizeof v.pos);
                    std::memcpy(at + sizeof v.pos, &v.uv, sizeof v.uv);
                    std::memcpy(at + sizeof v.pos + sizeof v.uv, &v.col, sizeof v.col);
                    left = k == 0 ? v.pos.x : std::min(left, v.pos.x);
                    right = k == 0 ? v.pos.x : std::max(right, v.pos.x);
                    top = k == 0 ? v.pos.y : std::min(top, v.pos.y);
                    bottom = k == 0 ? v.pos.y : std::max(bottom, v.pos.y);
                }
                Piece piece;
                // Equal digests are taken as equal triangles. They are compared within one run and
                // must not be stored, as std::hash promises no stable values between runs.
                piece.digest = std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
                left = std::max(left, cmd.ClipRect.x);
                top = std::max(top, cmd.ClipRect.y);
                right = std::min(right, cmd.ClipRect.z);
                bottom = std::min(bottom, cmd.ClipRect.w);
                // A triangle wholly outside its clip rectangle keeps an empty box but is still
                // added below, so that the list keeps every triangle in its drawing order.
                if (right >= left && bottom >= top) {
                    // From ImGui's units to framebuffer pixels, rounded outwards. At scale 2 with
                    // the origin at 0, a triangle from 10.3 to 12.1 across spans 20.6 to 24.2,
                    // hence 20 to 25, and with the fringe 18 to 27.
                    const int x0 = static_cast<int>(std::floor((left - origin.x) * scale.x)) - kFringe;
                    const int y0 = static_cast<int>(std::floor((top - origin.y) * scale.y)) - kFringe;
                    const int x1 = static_cast<int>(std::ceil((right - origin.x) * scale.x)) + kFringe;
                    const int y1 = static_cast<int>(std::ceil((bottom - origin.y) * scale.y)) + kFringe;
                    piece.box = {x0, y0, x1 - x0, y1 - y0};
                }
                out.push_back(piece);
            }
        }
    return out;
}

// With A B C D before and A X D now, head is 1 and tail is 1, so the box covers B, C and X. The
// old triangles count too, because the place they left must be painted over.
std::optional<Rect> changedBox(const std::vector<Piece>& was, const std::vector<Piece>& is) {
    const std::size_t shorter = std::min(was.size(), is.size());
    std::size_t head = 0;
    while (head < shorter && was[head].digest == is[head].digest) ++head;
    // Both lengths must be reached: a frame that merely begins like the other has gained or lost
    // triangles at its end.
    if (head == was.size() && head == is.size()) return std::nullopt;
    // The tail may not run into the head, or a triangle of the shorter list would be matched
    // twice. From A A to A, head is 1 and tail stays 0, so the second A counts as changed.
    std::size_t tail = 0;
    while (tail < shorter - head && was[was.size() - 1 - tail].digest == is[is.size() - 1 - tail].digest) ++tail;
    Rect box;
    for (std::size_t i = head; i < was.size() - tail; ++i) box = unite(box, was[i].box);
    for (std::size_t i = head; i < is.size() - tail; ++i) box = unite(box, is[i].box);
    // Triangles that differ only where nothing is drawn change no pixel.
    if (box.width <= 0 || box.height <= 0) return std::nullopt;
    return box;
}

void drawInto(ImDrawData* data, const Rect& rect, int height) {
    const ImVec2 scale = data->FramebufferScale;
    // The way back from framebuffer pixels to ImGui's units, in which the clip rectangles are
    // kept.
    const ImVec2 from(data->DisplayPos.x + static_cast<float>(rect.x) / scale.x,
                      data->DisplayPos.y + static_cast<float>(rect.y) / scale.y);
    const ImVec2 to(data->DisplayPos.x + static_cast<float>(rect.x + rect.width) / scale.x,
                    data->DisplayPos.y + static_cast<float>(rect.y + rect.height) / scale.y);
    // The renderer sets its own scissor per command from the clip rectangles: they are cut to
    // the part for this pass, and put back after it.
    std::vector<ImVec4> kept;
    for (ImDrawList* list : data->CmdLists)
        for (ImDrawCmd& cmd : list->CmdBuffer) {
            kept.push_back(cmd.ClipRect);
            cmd.ClipRect = ImVec4(std::max(cmd.ClipRect.x, from.x), std::max(cmd.ClipRect.y, from.y),
                                  std::min(cmd.ClipRect.z, to.x), std::min(cmd.ClipRect.w, to.y));
        }
    glEnable(GL_SCISSOR_TEST);
    // OpenGL counts rows from the bottom: in a buffer 100 high, a box at y 10 and 20 high starts
    // at 70. The scissor must be on before the clear, which would otherwise wipe the rest of the
    // kept frame. The clear colour is the one last set by the caller.
    glScissor(rect.x, height - rect.y - rect.height, rect.width, rect.height);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    glDisable(GL_SCISSOR_TEST);
    std::size_t i = 0;
    // Walks the commands in the same order as above, so each gets its own rectangle back. The
    // caller draws this same data whole if showing the part fails.
    for (ImDrawList* list : data->CmdLists)
        for (ImDrawCmd& cmd : list->CmdBuffer) cmd.ClipRect = kept[i++];
}

bool present(GLFWwindow* window, ImDrawData* data, std::uint64_t state) {
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    if (data == nullptr || !data->Valid || width <= 0 || height <= 0 ||
        !Velto::Platform::PartPresent::available(window)) {
        forget();
        return false;
    }
    Shown frame;
    // Taken before drawInto() cuts the clip rectangles, which are part of each digest.
    frame.pieces = piecesOf(data);
    frame.width = width;
    frame.height = height;
    frame.damage = Redraw::damageCount();
    frame.state = state;
    if (!g_last || g_last->width != width || g_last->height != height || g_last->damage != frame.damage ||
        g_last->state != state) {
        // Drawn whole and swapped by the caller.
        g_last = std::move(frame);
        g_inBuffer = false;
        g_lastPart.reset();
        return false;
    }
    // Stays empty when the back buffer cannot be built upon or a texture is pending, and the frame
    // is then drawn whole.
    std::optional<Rect> part;
    if (g_inBuffer && texturesSettled(data)) {
        const std::optional<Rect> box = changedBox(g_last->pieces, frame.pieces);
        if (box) part = clipped(*box, width, height);
        if (!part) {
            // Nothing shown changed (the window's fingerprint also counts what is not drawn).
            g_last = std::move(frame);
            g_lastPart.reset();
            return true;
        }
    }
    const Rect shown = part.value_or(Rect{0, 0, width, height});
    drawInto(data, shown, height);
    if (!Velto::Platform::PartPresent::show(window, {shown}, height)) {
        // The back buffer now holds a frame that was not shown, so neither it nor the kept list is
        // a base for a part.
        forget();
        return false;
    }
    g_last = std::move(frame);
    g_inBuffer = true;
    g_lastPart = part;
    return true;
}

// Without a kept frame, the next present() returns false and leaves the drawing to its caller.
void forget() {
    g_last.reset();
    g_inBuffer = false;
    g_lastPart.reset();
}

std::optional<Rect> lastPart() { return g_lastPart; }

} // namespace FrameParts
