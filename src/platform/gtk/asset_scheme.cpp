/*
 * Serves the embedded interface files to WebKit through the custom scheme. The constructor
 * registers handle with this object as user data and no destroy function, so the object must
 * outlive the context. Each request's path goes to the AssetStore, and its status, content type
 * and body become the WebKit response.
 */
#include "platform/gtk/asset_scheme.hpp"

#include "platform/gtk/gobject_ptr.hpp"

namespace tarnwell::platform::gtk {

AssetScheme::AssetScheme(WebKitWebContext* context, std::span<const shell::EmbeddedAsset> assets) : store_(assets) {
  webkit_web_context_register_uri_scheme(context, kScheme, &AssetScheme::handle, this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme);
}

void AssetScheme::handle(WebKitURISchemeRequest* request, gpointer self) {
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request without a path is answered as the empty path.
  auto answer = static_cast<AssetScheme*>(self)->store_.respond(path ? path : "");

  // The bytes move into the stream without another copy of the body.
  auto* body = new std::string(std::move(answer.body));
  // The heap string is freed by the GBytes free function once the last reference to the bytes goes
  // away, not when handle returns.
  GBytesPtr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer text) { delete static_cast<std::string*>(text); }, body));
  const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  // The smart pointers release only this function's references.
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // The header makes the type visible to fetch() as well as to the loader.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes ownership
  // Every request is finished here, synchronously, whatever status the store chose.
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace tarnwell::platform::gtk
