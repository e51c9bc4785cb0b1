/*
 * Drives Dear ImGui with no window or renderer, so tests can build frames on the CPU. The
 * constructor makes a context and fills its font atlas; each call to frame then runs the caller's
 * code between NewFrame and Render and acknowledges the texture requests a renderer would
 * otherwise serve.
 */
#include "imgui_headless_helpers.h"

#include "support/imgui_textures.h"
#include "velto_app/app/app_fonts.h"
#include "velto_app/jtext/jtext_widget.h"

namespace Headless {

Context::Context(float fontSize, bool verticalFont)
{
    m_context = ImGui::CreateContext();
    ImGui::SetCurrentContext(m_context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(1280, 720);
    io.DeltaTime = 1.0f / 60.0f;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
    VeltoUI::Fonts::addBundled(io.Fonts, fontSize,
                               verticalFont ? VeltoUI::Fonts::FontSetup(JText::installVerticalFont) : VeltoUI::Fonts::FontSetup());
}

Context::~Context()
{
    ImGui::DestroyContext(m_context);
}

void Context::frame(const std::function<void()>& body)
{
    // Another Context may have become current since the last frame, and the ImGui calls below act
    // on the current one.
    ImGui::SetCurrentContext(m_context);
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::Begin("headless", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    body();
    ImGui::End();
    ImGui::Render();
    TestSupport::acknowledgeTextures();
}

} // namespace Headless
