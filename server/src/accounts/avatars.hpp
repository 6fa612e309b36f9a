// Avatar pictures uploaded by their users and served to everyone who knows their name.
#pragma once
#include <cstddef>
#include <optional>
#include <string_view>

#include "core/http.hpp"

namespace tarnwell {

inline constexpr std::size_t kAvatarLimit = 2u * 1024u * 1024u;
inline constexpr std::string_view kAvatarPathPrefix = "/api/v1/avatars/";

// The image type the bytes start with (PNG, JPEG, GIF or WebP), whatever the file was called.
struct ImageType {
  std::string_view media_type;
  std::string_view extension;
};
std::optional<ImageType> sniff_image(std::string_view bytes);

void register_avatar_routes(Api& api);

}  // namespace tarnwell
