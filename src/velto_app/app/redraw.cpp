#include "velto_app/app/redraw.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <string_view>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "velto_app/app/loop_wake.h"

namespace Redraw {
namespace {

std::atomic<std::uint64_t> g_damage{0};
std::optional<double> g_deadline;
bool g_activity = false;
double g_lastInput = 0.0;
constexpr double kBlinkSpan = 10.0;

std::uint64_t hashBytes(const void* data, std::size_t size) {
    return std::hash<std::string_view>{}(std::string_view(static_cast<const char*>(data), size));
}

void onDamage(GLFWwindow*) { g_damage.fetch_add(1); }

} // namespace

std::uint64_t mix(std::uint64_t seed, std::uint64_t value) {
    // splitmix64's finaliser over the running value: order matters, equal inputs agree.
    std::uint64_t z = seed ^ (value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2));
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint64_t fingerprint(const ImDrawData* data, std::uint64_t extra) {
    std::uint64_t h = mix(0, extra);
    if (data == nullptr || !data->Valid) return mix(h, 1);
    h = mix(h, hashBytes(&data->DisplayPos, sizeof(data->DisplayPos)));
    h = mix(h, hashBytes(&data->DisplaySize, sizeof(data->DisplaySize)));
    h = mix(h, hashBytes(&data->FramebufferScale, sizeof(data->FramebufferScale)));
    for (const ImDrawList* list : data->CmdLists) {
        h = mix(h, hashBytes(list->VtxBuffer.Data, static_cast<std::size_t>(list->VtxBuffer.size_in_bytes())));
        h = mix(h, hashBytes(list->IdxBuffer.Data, static_cast<std::size_t>(list->IdxBuffer.size_in_bytes())));
        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            h = mix(h, hashBytes(&cmd.ClipRect, sizeof(cmd.ClipRect)));
            h = mix(h, static_cast<std::uint64_t>(cmd.GetTexID()));
            h = mix(h, (static_cast<std::uint64_t>(cmd.VtxOffset) << 32) | cmd.IdxOffset);
            h = mix(h, cmd.ElemCount);
            h = mix(h, reinterpret_cast<std::uintptr_t>(cmd.UserCallback));
        }
    }
    // A texture being created or updated (new glyphs in the font atlas) is a change by itself.
    if (data->Textures != nullptr)
        for (const ImTextureData* texture : *data->Textures)
            if (texture->Status != ImTextureStatus_OK) h = mix(h, reinterpret_cast<std::uintptr_t>(texture) ^ 0x5A5A);
    return h;
}

bool Gate::shouldDraw(std::uint64_t print) {
    const std::uint64_t damage = g_damage.load();
    if (m_valid && print == m_print && damage == m_damage) return false;
    m_valid = true;
    m_print = print;
    m_damage = damage;
    ++m_frames;
    return true;
}

void Gate::swappedAt(int width, int height) {
    if (width != m_width || height != m_height) m_valid = false;
    m_width = width;
    m_height = height;
}

void watchDamage(GLFWwindow* window) { glfwSetWindowRefreshCallback(window, &onDamage); }

std::uint64_t damageCount() { return g_damage.load(); }

void passBy(double glfwSeconds) {
    if (!g_deadline || glfwSeconds < *g_deadline) g_deadline = glfwSeconds;
}

std::optional<double> takeDeadline() {
    std::optional<double> out = g_deadline;
    g_deadline.reset();
    return out;
}

void passForCaret() {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (g == nullptr) return;
    const double now = glfwGetTime();
    if (!g->InputEventsTrail.empty()) g_lastInput = now;
    const bool typing = g->ActiveId != 0 && g->InputTextState.ID == g->ActiveId;
    // After a spell without input the caret stops blinking and stays lit, as the desktop's own
    // text fields do (10 s is GTK's default): a field left alone costs no drawing.
    const bool blink = now - g_lastInput < kBlinkSpan;
    if (g->IO.ConfigInputTextCursorBlink != blink) {
        g->IO.ConfigInputTextCursorBlink = blink;
        if (typing) passBy(now); // a caret hidden at the stop is lit at once
    }
    if (!blink || !typing) return;
    // ImGui's blink: lit while the animation time is below zero (just typed), then lit for 0.8 s
    // of every 1.2 s.
    constexpr double kPeriod = 1.2, kLit = 0.8;
    const double anim = g->InputTextState.CursorAnim;
    const double phase = std::fmod(std::max(anim, 0.0), kPeriod);
    const double toFlip = (anim < 0.0 ? -anim : 0.0) + (phase < kLit ? kLit - phase : kPeriod - phase);
    // A little late rather than early: a pass just before the flip would find nothing changed.
    passBy(now + std::min(toFlip, kBlinkSpan - (now - g_lastInput)) + 0.01);
}

void noteActivity() { g_activity = true; }

bool takeActivity() {
    const bool out = g_activity;
    g_activity = false;
    return out;
}

void soon() { LoopWake::post(); }

} // namespace Redraw
