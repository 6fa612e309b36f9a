// Converts the host's RGBA images into GdkPixbufs.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>

#include "platform/gtk/gobject_ptr.hpp"
#include "shell/platform.hpp"

namespace tarnwell::platform::gtk {

// Copies the pixels into new GBytes. The rowstride of width*4 expects packed 8-bit RGBA rows, e.g.
// 16 pixels wide gives 64 bytes per row.
inline GObjectPtr<GdkPixbuf> to_pixbuf(const shell::RgbaImage& image) {
  GBytesPtr bytes(g_bytes_new(image.pixels.data(), image.pixels.size()));
  return GObjectPtr<GdkPixbuf>(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4));
}

}  // namespace tarnwell::platform::gtk
