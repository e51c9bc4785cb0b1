/*
 * Holds one picture of the screen, shows it behind the selection and cuts the selected pixels out
 * of it. take starts a request, and update, called repeatedly by the main loop, turns a finished
 * one into pixels in memory plus an OpenGL texture; draw uses the texture and cut the pixels, so
 * both show the same moment. release drops everything and is also the first step of take. The
 * state lives in file globals, and a nonzero texture is what marks a picture as held. update and
 * release make OpenGL calls, so the window's context must be current.
 */
#include "velto_app/capture/frozen_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include <epoxy/gl.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_app/app/loop_wake.h"
#include "velto_app/capture/overlay_parts.h"
#include "velto_app/ocr/engine/image_utils.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/frozen_backdrop.h"

namespace FrozenScreen {
namespace {

using Velto::Platform::Image;
using Velto::Platform::ScreenCapture::Picture;

// Stays set after the picture has been taken from it, until release; without a request and a
// texture the state is None.
std::shared_ptr<Picture> g_request;
// Where the picture lies on the desktop: its origin turns desktop coordinates into picture pixels.
OverlayRect g_area;
// Kept after the upload, because the selection is cut from these bytes and not read back from
// OpenGL.
Image g_picture;
GLuint g_texture = 0;
std::chrono::steady_clock::time_point g_asked;   // when the picture was asked for

double msBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

ImTextureID textureId() { return static_cast<ImTextureID>(static_cast<std::uintptr_t>(g_texture)); }

void upload(const Image& image) {
    glGenTextures(1, &g_texture);
    glBindTexture(GL_TEXTURE_2D, g_texture);
    // The default minifying filter expects mipmaps, and this texture has none, so it would count
    // as incomplete; nearest also keeps the pixels sharp at their own size.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The grab's fourth byte means nothing: the picture is drawn fully opaque.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // OpenGL counts the row length in pixels and the stride is in bytes: 7680 bytes are 1920
    // pixels. This way padded rows upload without a copy.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.stride / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    // The setting belongs to the context; left in place it would skew later uploads of other
    // widths.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

} // namespace

void take(const OverlayRect& area, float dim) {
    // Runs before the freezesFirst test, so an earlier picture is gone even when no new one is
    // asked for.
    release();
    if (!Velto::Platform::ScreenCapture::freezesFirst()) return;
    g_area = area;
    g_asked = std::chrono::steady_clock::now();
    const Velto::Platform::Rect rect{area.x, area.y, area.width, area.height};
    // Where the X server can show the frozen screen itself, the overlay is up at once, shaded,
    // and its frames take over once the picture is drawn.
    std::string why;
    Velto::Platform::Image shown = Velto::Platform::FrozenBackdrop::cover(overlayWindow, rect, dim, why);
    if (!shown.empty()) {
        BT_INFO("Capture overlay: the X server shows the screen frozen and shaded; copied and read in {:.0f} ms\n",
                msBetween(g_asked, std::chrono::steady_clock::now()));
        // A picture already in hand is wrapped in a request too, so update handles it the same way
        // as one that arrives later.
        g_request = std::make_shared<Picture>(&LoopWake::post);
        g_request->arrived(std::move(shown));
        return;
    }
    // The answer may come on another thread: the main loop looks at it in its next pass.
    g_request = Velto::Platform::ScreenCapture::takePicture(rect, &LoopWake::post);
}

// A ready picture is taken and uploaded once; from then on the texture test at the top answers
// Held.
State update() {
    if (g_texture != 0) return State::Held;
    if (!g_request) return State::None;
    switch (g_request->progress()) {
    case Picture::Progress::Pending: return State::Waiting;
    case Picture::Progress::Asking: return State::Asking;
    case Picture::Progress::Failed: return State::Failed;
    case Picture::Progress::Ready: break;
    }
    g_picture = g_request->take();
    // Checked before the upload, so a failed grab leaves no texture behind and held stays false.
    if (g_picture.empty()) return State::Failed;
    const auto arrived = std::chrono::steady_clock::now();
    upload(g_picture);
    BT_INFO("Capture overlay: showing the screen as grabbed when the capture began ({}x{}, taken in {:.0f} ms, "
            "handed to OpenGL in {:.0f} ms); the selection is cut from it\n",
            g_picture.width, g_picture.height, msBetween(g_asked, arrived),
            msBetween(arrived, std::chrono::steady_clock::now()));
    return State::Held;
}

bool held() { return g_texture != 0; }

// The picture starts at the window's top-left corner, one picture pixel to one drawing unit, and
// the drag uses the same coordinates. A dim of 0.5 gives a shade alpha of 127, cut down from
// 127.5.
void draw(ImDrawList* list, const DragState& drag, float dim) {
    if (g_texture == 0 || list == nullptr) return;
    const ImVec2 size(static_cast<float>(g_picture.width), static_cast<float>(g_picture.height));
    list->AddImage(textureId(), ImVec2(0, 0), size);
    const ImU32 shade = IM_COL32(0, 0, 0, static_cast<int>(std::clamp(dim, 0.0f, 1.0f) * 255.0f));
    if (!drag.started) {
        list->AddRectFilled(ImVec2(0, 0), size, shade);
        return;
    }
    // The shade around the selection, in four bands; the selection itself stays as it is.
    const float left = static_cast<float>(std::min(drag.x0, drag.x1)), right = static_cast<float>(std::max(drag.x0, drag.x1));
    const float top = static_cast<float>(std::min(drag.y0, drag.y1)), bottom = static_cast<float>(std::max(drag.y0, drag.y1));
    // The top and bottom bands span the full width and the side bands fill just the height between
    // them. They must not overlap, as a translucent shade drawn twice would be darker there.
    list->AddRectFilled(ImVec2(0, 0), ImVec2(size.x, top), shade);
    list->AddRectFilled(ImVec2(0, bottom), size, shade);
    list->AddRectFilled(ImVec2(0, top), ImVec2(left, bottom), shade);
    list->AddRectFilled(ImVec2(right, top), ImVec2(size.x, bottom), shade);
}

// The result has the full size of the rectangle even where the picture does not reach. For an area
// at x = 1920 and a rectangle at 1900, 100 wide, left is 0, right is 80 and offsetX is 20: 80
// pixels go in from column 20, and the first 20 columns stay black.
cv::Mat cutFrom(const Image& picture, const OverlayRect& area, const Velto::Platform::Rect& rect) {
    if (picture.empty() || rect.width < 1 || rect.height < 1) return {};
    cv::Mat out = Velto::OCR::captureMat(rect.width, rect.height);
    // The part of the rectangle that the picture covers, in the picture's own pixels.
    const int left = std::max(rect.x - area.x, 0), top = std::max(rect.y - area.y, 0);
    const int right = std::min(rect.x - area.x + rect.width, picture.width);
    const int bottom = std::min(rect.y - area.y + rect.height, picture.height);
    const bool covered = left < right && top < bottom && right - left == rect.width && bottom - top == rect.height;
    // A fully covered rectangle has every pixel written below, so the clearing is spared;
    // otherwise the uncovered part must not keep whatever the matrix held.
    if (!covered) out.setTo(cv::Scalar::all(0));
    if (left >= right || top >= bottom) return out;
    const int offsetX = area.x + left - rect.x, offsetY = area.y + top - rect.y;
    // Rows are found by stride in the source, at 4 bytes a pixel, and through ptr in the output,
    // at 3 bytes a pixel.
    for (int row = top; row < bottom; ++row)
        Velto::OCR::bgraToBgr(picture.pixels.data() + static_cast<std::size_t>(row) * picture.stride + 4 * left,
                              out.ptr<std::uint8_t>(offsetY + row - top) + 3 * offsetX, right - left);
    return out;
}

cv::Mat cut(const Velto::Platform::Rect& rect) { return cutFrom(g_picture, g_area, rect); }

// Read this before release, which drops the request and the reason with it; without a request it
// reports not refused and an empty text.
std::string failure(bool& refused) {
    refused = g_request && g_request->refused();
    return g_request ? g_request->reason() : std::string();
}

// May be called with nothing held. The request is cancelled before the pointer goes, since
// resetting it gives up just this reference. The texture name must return to 0, or held would
// still report a picture.
void release() {
    if (g_request) g_request->cancel();
    g_request.reset();
    if (g_texture != 0) glDeleteTextures(1, &g_texture);
    g_texture = 0;
    OverlayParts::forget();
    Velto::Platform::FrozenBackdrop::lift(overlayWindow);
    g_picture = Image{};
}

} // namespace FrozenScreen
