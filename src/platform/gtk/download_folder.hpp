// Puts the web views' downloads in the user's download folder under a safe, unused name.
#pragma once

#include <webkit2/webkit2.h>

namespace tarnwell::platform::gtk {

// Answers every download the context starts: the page's suggested name made harmless, in the
// XDG download folder (the home folder without one), numbered instead of replacing a file.
void place_downloads(WebKitWebContext* context);

}  // namespace tarnwell::platform::gtk
