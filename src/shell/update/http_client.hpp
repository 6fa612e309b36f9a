// The HTTP GET the updater needs: the whole answer, with download progress reported on the way.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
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

// Bounds of one transfer; zero leaves a bound out.
struct TransferLimits {
  std::chrono::seconds connect{0};
  // The transfer fails when less than low_speed_bytes per second arrive for low_speed_time.
  std::chrono::seconds low_speed_time{0};
  long low_speed_bytes = 1;
  std::chrono::seconds total{0};
};

// No usable answer arrived: the address refused, TLS failed, or a limit ran out.
class ConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  // Throws ConnectionError when no whole answer arrives within `limits`.
  virtual HttpResponse get(const std::string& url, const DownloadObserver& observer, const TransferLimits& limits) = 0;
};

struct HttpClientOptions {
  bool https_only = true;
  std::string ca_file;  // extra trust anchors instead of the system store; empty: system store
  std::string user_agent;
};

std::shared_ptr<HttpClient> make_curl_http_client(HttpClientOptions options);

}  // namespace tarnwell::shell
