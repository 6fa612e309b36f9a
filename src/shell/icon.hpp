// The application icon: our 512 x 512 PNG, with the raw 32 x 32 default as fallback.
#pragma once

#include <optional>
#include <span>

#include "shell/platform.hpp"

namespace tarnwell::shell {

// Generated at build time from icons/.
std::span<const unsigned char> embedded_icon_png();
std::span<const unsigned char> embedded_default_icon_rgba();

inline constexpr int kDefaultIconSide = 32;

// Decodes a PNG into 8-bit RGBA; nullopt when the data is not a readable PNG.
std::optional<RgbaImage> decode_png(std::span<const unsigned char> png);

// The window and notification-area icon: the decoded PNG, else the raw default icon,
// else nothing (then no icon is set).
std::optional<RgbaImage> application_icon(std::span<const unsigned char> png,
                                          std::span<const unsigned char> default_rgba);

}  // namespace tarnwell::shell
