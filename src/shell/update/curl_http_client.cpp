/*
 * Implements HttpClient with libcurl. Each get configures a fresh easy handle and runs it
 * synchronously: only https unless the options allow http, at most 5 redirects, and the caller's
 * time limits. A write callback appends each chunk to the response body and drives the
 * DownloadObserver. On the first chunk it reads the status and, for a 2xx answer, reports the
 * content length; every chunk of a successful answer is reported as progress. Failures of the
 * transfer itself throw ConnectionError, while HTTP error statuses are returned with their body.
 */
#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <stdexcept>

#include "shell/update/http_client.hpp"

namespace tarnwell::shell {
namespace {

struct Transfer {
  CURL* curl = nullptr;
  const DownloadObserver* observer = nullptr;
  HttpResponse response;
  bool started = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t length = size * count;
  if (!transfer.started) {
    transfer.started = true;
    // The status is known once the body starts, so the 2xx check below can gate started and
    // progress.
    curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.response.status);
    if (transfer.response.successful() && transfer.observer->started) {
      curl_off_t content_length = -1;
      curl_easy_getinfo(transfer.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &content_length);
      // libcurl gives -1 when the server sent no length, which becomes nullopt.
      transfer.observer->started(content_length >= 0 ? std::optional<std::uint64_t>(content_length) : std::nullopt);
    }
  }
  transfer.response.body.insert(transfer.response.body.end(), data, data + length);
  if (transfer.response.successful() && transfer.observer->progress) {
    transfer.observer->progress(length);
  }
  // Returning a count other than length would make libcurl abort the transfer; every chunk is
  // accepted.
  return length;
}

class CurlHttpClient final : public HttpClient {
 public:
  explicit CurlHttpClient(HttpClientOptions options) : options_(std::move(options)) {
    static std::once_flag once;
    // curl_global_init must run once per process before any handle; call_once ensures that however
    // many clients are made.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }

  HttpResponse get(const std::string& url, const DownloadObserver& observer, const TransferLimits& limits) override {
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) throw std::runtime_error("could not start an HTTP transfer");
    // Transfer lives on this stack frame for the whole perform, so the WRITEDATA pointer given to
    // on_data stays valid.
    Transfer transfer{curl.get(), &observer, {}, false};
    char error[CURL_ERROR_SIZE] = {};
    const char* protocols = options_.https_only ? "https" : "http,https";
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, protocols);
    // Redirects are held to the same protocols, so an https answer cannot send the download to
    // plain http.
    curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_MAXREDIRS, 5L);
    // Stops libcurl from using signals for its timeouts, which a threaded program needs.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &on_data);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits.connect.count()));
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.low_speed_time.count()));
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, limits.low_speed_bytes);
    // Each limit is a whole number of seconds passed as libcurl's long.
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, static_cast<long>(limits.total.count()));
    if (!options_.user_agent.empty()) curl_easy_setopt(curl.get(), CURLOPT_USERAGENT, options_.user_agent.c_str());
    if (!options_.ca_file.empty()) curl_easy_setopt(curl.get(), CURLOPT_CAINFO, options_.ca_file.c_str());

    const CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK) {
      throw ConnectionError("download of " + url + " failed: " + (error[0] ? error : curl_easy_strerror(code)));
    }
    // Read again here, because an empty body never calls on_data to fill in the status.
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &transfer.response.status);
    if (!transfer.started && transfer.response.successful() && observer.started) {
      observer.started(0);  // an empty body: nothing more will come
    }
    // Moves the body out instead of copying what may be a large download.
    return std::move(transfer.response);
  }

 private:
  HttpClientOptions options_;
};

}  // namespace

std::shared_ptr<HttpClient> make_curl_http_client(HttpClientOptions options) {
  return std::make_shared<CurlHttpClient>(std::move(options));
}

}  // namespace tarnwell::shell
