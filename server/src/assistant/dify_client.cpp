/*
 * Relays one chat turn to a Dify chat endpoint through libcurl. It posts a streaming JSON request,
 * and response chunks pass through a DifyTranslator into WireEvents for the caller's sink.
 * Transfer is the state the libcurl callbacks share. on_body records activity, captures the HTTP
 * status and any error body, and forwards translated events. on_progress aborts the transfer when
 * the client has left or the stream has been silent for longer than timeout_ms. After
 * curl_easy_perform returns, relay_dify_chat either stays silent, sends one error event, or
 * flushes the translator's remaining events.
 */
#include "assistant/dify_client.hpp"

#include <curl/curl.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>

#include "assistant/dify_stream.hpp"

namespace tarnwell::assistant {

namespace {

using Clock = std::chrono::steady_clock;

// The cap is checked before each append, so the stored error body can exceed it by at most one
// chunk.
constexpr std::size_t kMaxErrorBody = 64 * 1024;

struct CurlHandle {
  CURL* handle = curl_easy_init();
  ~CurlHandle() { curl_easy_cleanup(handle); }
};

struct CurlHeaders {
  curl_slist* list = nullptr;
  ~CurlHeaders() { curl_slist_free_all(list); }
  // curl_slist_append returns the new list head, which must replace the stored pointer.
  void add(const std::string& header) { list = curl_slist_append(list, header.c_str()); }
};

// State shared with libcurl's callbacks during one call.
struct Transfer {
  Transfer(CURL* handle, const WireSink& events, const DifyCall& call)
      : curl(handle), sink(events), translator(call.conversation_id, call.api_key), timeout_ms(call.timeout_ms) {}

  CURL* curl;
  // A reference to the caller's sink; Transfer is a local of relay_dify_chat and must not outlive
  // that sink.
  const WireSink& sink;
  DifyTranslator translator;
  long timeout_ms;
  Clock::time_point last_activity = Clock::now();
  long status = 0;
  std::string error_body;
  bool client_gone = false;
  bool timed_out = false;

  // Once the sink refuses an event it is never called again, and every later send returns false.
  bool send(const WireEvent& event) {
    if (!client_gone && !sink(event)) client_gone = true;
    return !client_gone;
  }
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::size_t bytes = size * count;
  transfer.last_activity = Clock::now();
  // The status is read once, on the first chunk, and then stays fixed for the rest of the body.
  if (transfer.status == 0) curl_easy_getinfo(transfer.curl, CURLINFO_RESPONSE_CODE, &transfer.status);
  if (transfer.status != 200) {
    // A non-200 body is collected for the error message and never forwarded to the client.
    if (transfer.error_body.size() < kMaxErrorBody) transfer.error_body.append(data, bytes);
    return bytes;
  }
  for (const auto& event : transfer.translator.feed(std::string_view(data, bytes))) {
    // Returning a count other than bytes makes libcurl abort with a write error; relay_dify_chat
    // then sees client_gone and ends quietly.
    if (!transfer.send(event)) return 0;  // aborts the transfer
  }
  // After the final event the rest of the transfer is cut off the same way, and relay_dify_chat
  // returns because finished() is true.
  return transfer.translator.finished() ? 0 : bytes;
}

// Runs several times a second: stops a silent stream and a transfer whose client left.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& transfer = *static_cast<Transfer*>(user);
  if (transfer.client_gone) return 1;
  auto silent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - transfer.last_activity);
  // The timeout measures silence, not total duration: a long answer that keeps sending data never
  // times out.
  if (silent.count() > transfer.timeout_ms) {
    transfer.timed_out = true;
    return 1;
  }
  return 0;
}

std::string request_body(const DifyCall& call) {
  nlohmann::json body = {
      {"inputs", nlohmann::json::object()}, {"query", call.query}, {"response_mode", "streaming"}, {"user", call.user}};
  if (!call.conversation_id.empty()) body["conversation_id"] = call.conversation_id;
  // The replace handler substitutes invalid UTF-8 in the query instead of letting dump throw.
  return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string failure_text(CURLcode code, const Transfer& transfer) {
  if (transfer.timed_out || code == CURLE_OPERATION_TIMEDOUT) {
    // Seconds come from integer division: 30000 ms gives 30 and 1500 ms gives 1.
    return "Dify 响应超时（超过 " + std::to_string(transfer.timeout_ms / 1000) + " 秒），请稍后重试";
  }
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL: return "Dify API 地址必须以 http:// 或 https:// 开头";
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
    case CURLE_URL_MALFORMAT: return "无法连接 Dify 服务，请检查 API 地址";
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR: return "Dify 服务的 HTTPS 证书校验失败";
    default: return "调用 Dify 失败，请稍后重试";
  }
}

void configure(CURL* curl, const DifyCall& call, const std::string& url, const std::string& body,
               const CurlHeaders& headers, Transfer& transfer) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Any other URL scheme fails with CURLE_UNSUPPORTED_PROTOCOL, which failure_text turns into its
  // own message.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Keeps libcurl from using signals for its timeouts, which matters on a multithreaded server.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  // libcurl does not copy POSTFIELDS, so body must stay alive until curl_easy_perform returns; it
  // is a local of relay_dify_chat.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers.list);
  // Only connecting is time-limited here; silence after connecting is handled by on_progress.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, call.timeout_ms);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  // Progress callbacks are off by default and must be enabled for on_progress to run.
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
}

}  // namespace

void relay_dify_chat(const DifyCall& call, const WireSink& sink) {
  static std::once_flag initialized;
  // call_once runs libcurl's process-wide init exactly once, even when several threads relay at
  // the same time.
  std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle curl;
  if (!curl.handle) {
    sink({"error", {{"message", "调用 Dify 失败，请稍后重试"}}});
    return;
  }
  Transfer transfer(curl.handle, sink, call);
  CurlHeaders headers;
  headers.add("Authorization: Bearer " + call.api_key);
  headers.add("Content-Type: application/json");
  headers.add("Accept: text/event-stream");
  std::string url = dify_chat_url(call.api_base_url);
  std::string body = request_body(call);
  configure(curl.handle, call, url, body, headers, transfer);

  CURLcode code = curl_easy_perform(curl.handle);
  // In both cases the transfer was ended on purpose, so the write-error code is not reported to
  // the client.
  if (transfer.client_gone || transfer.translator.finished()) return;
  if (code != CURLE_OK) {
    std::cerr << "assistant: Dify relay failed: " << curl_easy_strerror(code) << "\n";
    transfer.send({"error", {{"message", failure_text(code, transfer)}}});
    return;
  }
  // The status is read again here because on_body may never run when the response has no body.
  curl_easy_getinfo(curl.handle, CURLINFO_RESPONSE_CODE, &transfer.status);
  if (transfer.status != 200) {
    std::cerr << "assistant: Dify answered HTTP " << transfer.status << "\n";
    transfer.send({"error", {{"message", dify_http_error(transfer.status, transfer.error_body)}}});
    return;
  }
  // The body ended normally, so events the translator still holds are delivered now.
  for (const auto& event : transfer.translator.finish()) transfer.send(event);
}

}  // namespace tarnwell::assistant
