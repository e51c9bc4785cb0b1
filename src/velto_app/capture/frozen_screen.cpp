#include "velto_app/capture/frozen_screen.h"

#include <algorithm>
#include <cstdint>

#include <epoxy/gl.h>
#include <imgui.h>

#include "brisktrace/brisktrace.h"
#include "velto_platform/common/capture.h"
#include "velto_platform/common/overlay.h"
#include "velto_platform/common/platform.h"

namespace FrozenScreen {
namespace {

GLuint g_texture = 0;
int g_width = 0;
int g_height = 0;

bool needed() {
    const auto& session = Velto::Platform::session();
    return session.os == Velto::Platform::kOsLinux && session.session == Velto::Platform::kSessionX11 &&
           !Velto::Platform::Overlay::composited();
}

ImTextureID textureId() { return static_cast<ImTextureID>(static_cast<std::uintptr_t>(g_texture)); }

} // namespace

bool take(const OverlayRect& area) {
    release();
    if (!needed()) return false;
    const Velto::Platform::Image image = Velto::Platform::ScreenCapture::grab({area.x, area.y, area.width, area.height});
    if (image.empty()) {
        BT_WARN("Capture overlay: the screen could not be read; the overlay stays dark\n");
        return false;
    }
    glGenTextures(1, &g_texture);
    glBindTexture(GL_TEXTURE_2D, g_texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The grab's fourth byte means nothing: the picture is drawn fully opaque.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_A, GL_ONE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, image.stride / 4);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, image.width, image.height, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    g_width = image.width;
    g_height = image.height;
    BT_INFO("Capture overlay: no compositing manager; showing the screen as grabbed ({}x{})\n", g_width, g_height);
    return true;
}

bool held() { return g_texture != 0; }

void draw(ImDrawList* list, const DragState& drag, float dim) {
    if (g_texture == 0 || list == nullptr) return;
    const ImVec2 size(static_cast<float>(g_width), static_cast<float>(g_height));
    list->AddImage(textureId(), ImVec2(0, 0), size);
    const ImU32 shade = IM_COL32(0, 0, 0, static_cast<int>(std::clamp(dim, 0.0f, 1.0f) * 255.0f));
    if (!drag.started) {
        list->AddRectFilled(ImVec2(0, 0), size, shade);
        return;
    }
    // The shade around the selection, in four bands; the selection itself stays as it is.
    const float left = static_cast<float>(std::min(drag.x0, drag.x1)), right = static_cast<float>(std::max(drag.x0, drag.x1));
    const float top = static_cast<float>(std::min(drag.y0, drag.y1)), bottom = static_cast<float>(std::max(drag.y0, drag.y1));
    list->AddRectFilled(ImVec2(0, 0), ImVec2(size.x, top), shade);
    list->AddRectFilled(ImVec2(0, bottom), size, shade);
    list->AddRectFilled(ImVec2(0, top), ImVec2(left, bottom), shade);
    list->AddRectFilled(ImVec2(right, top), ImVec2(size.x, bottom), shade);
}

void release() {
    if (g_texture != 0) glDeleteTextures(1, &g_texture);
    g_texture = 0;
    g_width = g_height = 0;
}

} // namespace FrozenScreen
