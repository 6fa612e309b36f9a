// The HTTP GET the updater needs: the whole answer, with download progress reported on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tarnwell::shell {

struct HttpResponse {
  long status = 0;
  std::vector<std::uint8_t> body;

  bool successful() const { return status >= 200 && status < 300; }
};

struct DownloadObserver {
  // Once, when a successful answer starts; the length when the server tells it.
  std::function<void(std::optional<std::uint64_t> content_length)> started;
  // For every chunk received.
  std::function<void(std::size_t chunk_length)> progress;
  // Once, after the whole body arrived (the updater calls it, before checking the signature).
  std::function<void()> finished;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Throws std::runtime_error when no answer arrives (address refused, TLS failure, ...).
  virtual HttpResponse get(const std::string& url, const DownloadObserver& observer) = 0;
};

struct HttpClientOptions {
  bool https_only = true;
  std::string ca_file;  // extra trust anchors instead of the system store; empty: system store
  std::string user_agent;
};

std::shared_ptr<HttpClient> make_curl_http_client(HttpClientOptions options);

}  // namespace tarnwell::shell
