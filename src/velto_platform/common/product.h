#pragma once
// The product's name and version, shared by both programs.
namespace Velto {
inline constexpr const char* kProductName = "Veltoscope";
inline constexpr const char* kVersion = "0.70.47";
// Reverse-domain id of the desktop entry and the windows' class hints.
inline constexpr const char* kApplicationId = "io.veltoscope.Veltoscope";
const char* productName();
const char* version();
} // namespace Velto
