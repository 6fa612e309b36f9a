// How stored bytes are labelled when served: media type, disposition and the no-sniff rules.
#pragma once
#include <string>
#include <string_view>

namespace tarnwell::documents {

inline constexpr std::string_view kFallbackMediaType = "application/octet-stream";
// Sent with every content answer: a document opened directly can neither run script nor load anything.
inline constexpr std::string_view kContentSecurityPolicy = "default-src 'none'; style-src 'unsafe-inline'; sandbox";

// "type/subtype" in lower case, without parameters; empty when the text is not a media type.
std::string media_type_essence(std::string_view raw);

// Types a browser would run as a page or script (HTML, SVG, XML, JavaScript).
bool is_active_content(std::string_view media_type);

struct ContentHeaders {
  std::string content_type;
  std::string content_disposition;
};

// Active content is always an attachment, even when shown inline was asked for.
ContentHeaders content_headers(std::string_view media_type, std::string_view file_name, bool download);

}  // namespace tarnwell::documents
