/*
 * Produces the application icon as 8-bit RGBA. libpng's simplified API decodes the embedded PNG;
 * when that fails, the raw default bytes are used, but only if their length matches a 32 x 32 RGBA
 * image.
 */
#include "shell/icon.hpp"

#include <png.h>

#include <cstring>

namespace tarnwell::shell {

std::optional<RgbaImage> decode_png(std::span<const unsigned char> png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return std::nullopt;
  // Frees libpng's reader on every way out, an allocation failure included (a no-op once finished).
  struct ReaderGuard {
    png_image& image;
    ~ReaderGuard() { png_image_free(&image); }
  } reader_guard{image};
  // Set after begin_read, so libpng converts any source format to RGBA and PNG_IMAGE_SIZE below
  // gives width times height times 4 bytes.
  image.format = PNG_FORMAT_RGBA;
  RgbaImage out;
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means the rows are packed with no padding, as RgbaImage requires.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
  return out;
}

std::optional<RgbaImage> application_icon(std::span<const unsigned char> png,
                                          std::span<const unsigned char> default_rgba) {
  if (auto decoded = decode_png(png)) return decoded;
  constexpr std::size_t kDefaultBytes = kDefaultIconSide * kDefaultIconSide * 4;
  // 32 * 32 * 4 = 4096 bytes; a default of any other length gives no icon at all.
  if (default_rgba.size() != kDefaultBytes) return std::nullopt;
  return RgbaImage{kDefaultIconSide, kDefaultIconSide, {default_rgba.begin(), default_rgba.end()}};
}

}  // namespace tarnwell::shell
