#pragma once

// Tests build ImGui frames without a renderer: after ImGui::Render() the texture requests are
// acknowledged here as a backend would, so the atlas is "uploaded" and later frames go on.
#include <imgui.h>

namespace TestSupport {

inline void acknowledgeTextures()
{
    for (ImTextureData* tex : ImGui::GetPlatformIO().Textures) {
        if (tex->Status == ImTextureStatus_WantCreate || tex->Status == ImTextureStatus_WantUpdates) {
            tex->SetTexID(static_cast<ImTextureID>(1));
            tex->SetStatus(ImTextureStatus_OK);
        } else if (tex->Status == ImTextureStatus_WantDestroy) {
            tex->SetTexID(ImTextureID_Invalid);
            tex->SetStatus(ImTextureStatus_Destroyed);
        }
    }
}

} // namespace TestSupport
