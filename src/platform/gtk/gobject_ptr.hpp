// Owning handles for GLib objects.
#pragma once

#include <glib-object.h>

#include <memory>

namespace tarnwell::platform::gtk {

// Drops one reference with g_object_unref, so a GObjectPtr must be given a reference the holder
// owns.
struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

// The same rule for GBytes, with g_bytes_unref.
struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

}  // namespace tarnwell::platform::gtk
