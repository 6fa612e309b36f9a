/*
 * Implements the bucket backend over libcurl, which also does the SigV4 signing. SignedRequest
 * resets a handle and sets URL, allowed protocol, credentials, timeouts and a bounded error-body
 * sink; each operation then adds its own options and performs it. put streams the file as the body
 * and remove sends DELETE. S3Reader answers reads from a window of at most kReadWindow bytes
 * fetched by ranged GETs, reusing one handle per reader. object_url validates every key before a
 * URL is built.
 */
#include "documents/s3_storage.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>

#include "documents/object_keys.hpp"

namespace tarnwell::documents {

namespace {

// Bytes fetched per ranged GET while streaming an object out: bounded memory, few round trips.
constexpr std::size_t kReadWindow = 4u * 1024u * 1024u;
constexpr std::size_t kMaxErrorBody = 1024;
constexpr long kConnectTimeoutSeconds = 10;
// curl aborts the transfer when its rate stays under 1 byte per second for this many seconds.
constexpr long kStallSeconds = 60;  // abort when less than one byte a second flows for this long
// The body is streamed from a file, so its hash is not part of the signature (TLS guards it in transit).
constexpr const char* kUnsignedPayload = "x-amz-content-sha256: UNSIGNED-PAYLOAD";

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// curl_global_init must run once before handles are made and is not thread-safe, so call_once
// guards it.
CurlHandle new_handle() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  CurlHandle handle(curl_easy_init());
  if (!handle) throw StorageError("curl_easy_init failed");
  return handle;
}

// On a failed append curl returns null and leaves the list as it was, so the list built so far is
// freed here before throwing.
HeaderList header_list(std::initializer_list<std::string> lines) {
  curl_slist* list = nullptr;
  for (const auto& line : lines) {
    curl_slist* next = curl_slist_append(list, line.c_str());
    if (!next) {
      curl_slist_free_all(list);
      throw StorageError("out of memory for request headers");
    }
    list = next;
  }
  return HeaderList(list);
}

size_t append_to_string(char* data, size_t size, size_t count, void* target) {
  auto* text = static_cast<std::string*>(target);
  text->append(data, size * count);
  return size * count;
}

// Stores at most kMaxErrorBody bytes but reports the whole chunk as consumed, since a smaller
// return makes curl abort. With 1000 bytes stored, a 100-byte chunk adds 24.
size_t append_bounded(char* data, size_t size, size_t count, void* target) {
  auto* text = static_cast<std::string*>(target);
  text->append(data, std::min(size * count, kMaxErrorBody - std::min(kMaxErrorBody, text->size())));
  return size * count;
}

class SignedRequest {
 public:
  SignedRequest(CURL* handle, const S3Location& location, const std::string& url, HeaderList headers)
      : handle_(handle), headers_(std::move(headers)), signing_("aws:amz:" + location.region + ":s3") {
    curl_easy_reset(handle_);
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, location.endpoint.starts_with("http://") ? "http" : "https");
    curl_easy_setopt(handle_, CURLOPT_AWS_SIGV4, signing_.c_str());
    curl_easy_setopt(handle_, CURLOPT_USERNAME, location.access_key_id.c_str());
    curl_easy_setopt(handle_, CURLOPT_PASSWORD, location.secret_access_key.c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers_.get());
    // Stops curl from using signals for timeouts, which matters in a threaded server.
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle_, CURLOPT_LOW_SPEED_TIME, kStallSeconds);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, append_bounded);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &error_body_);
  }

  CURL* handle() const { return handle_; }
  std::string* error_body() { return &error_body_; }

  // Runs the request; returns the HTTP status, throwing on transport failures.
  long perform(const char* what) {
    CURLcode code = curl_easy_perform(handle_);
    if (code != CURLE_OK) throw StorageError(std::string(what) + " failed: " + curl_easy_strerror(code));
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  [[noreturn]] void fail(const char* what, long status) const {
    throw StorageError(std::string(what) + " answered HTTP " + std::to_string(status) + ": " +
                       error_body_.substr(0, kMaxErrorBody));
  }

 private:
  CURL* handle_;
  HeaderList headers_;
  std::string signing_;
  std::string error_body_;
};

class S3Reader : public ObjectReader {
 public:
  S3Reader(const S3Storage& storage, const S3Location& location, const std::string& key, std::uint64_t size)
      : location_(location), url_(storage.object_url(key)), size_(size), handle_(new_handle()) {}

  // A read outside the current window fetches a new window starting at that offset. A read never
  // crosses the window end, so it may return fewer bytes than asked and the caller asks again.
  std::size_t read(std::uint64_t offset, std::span<char> out) override {
    if (offset >= size_ || out.empty()) return 0;
    if (offset < window_start_ || offset >= window_start_ + window_.size()) fetch(offset);
    std::size_t from = static_cast<std::size_t>(offset - window_start_);
    std::size_t count = std::min(out.size(), window_.size() - from);
    std::copy_n(window_.data() + from, count, out.data());
    return count;
  }

 private:
  void fetch(std::uint64_t offset) {
    // The range is inclusive and clamped to size - 1. Size 1000 at offset 0 gives "bytes=0-999";
    // size 10 MiB at offset 4 MiB asks for the next 4 MiB.
    std::uint64_t last = std::min<std::uint64_t>(offset + kReadWindow, size_) - 1;
    std::string range = "Range: bytes=" + std::to_string(offset) + "-" + std::to_string(last);
    SignedRequest request(handle_.get(), location_, url_, header_list({kUnsignedPayload, range}));
    window_.clear();
    window_.reserve(kReadWindow);
    curl_easy_setopt(handle_.get(), CURLOPT_WRITEFUNCTION, append_to_string);
    curl_easy_setopt(handle_.get(), CURLOPT_WRITEDATA, &window_);
    long status = request.perform("object read");
    // 206 is expected. A 200 is accepted only at offset 0, where a full body still lines up with
    // the window. On any other status, what arrived is reported as the error body.
    if (status != 206 && !(status == 200 && offset == 0)) {
      *request.error_body() = window_.substr(0, kMaxErrorBody);
      request.fail("object read", status);
    }
    // An empty window would make read return 0, which callers take for end of object, so it is an
    // error instead.
    if (window_.empty()) throw StorageError("object read returned no bytes");
    window_start_ = offset;
  }

  S3Location location_;
  std::string url_;
  std::uint64_t size_;
  CurlHandle handle_;
  std::string window_;
  std::uint64_t window_start_ = 0;
};

}  // namespace

std::string S3Storage::object_url(const std::string& key) const {
  if (!is_valid_object_key(key)) throw StorageError("refused object key of unexpected shape");
  if (location_.path_style) return location_.endpoint + "/" + location_.bucket + "/" + key;
  std::size_t host = location_.endpoint.find("://");
  host = host == std::string::npos ? 0 : host + 3;
  return location_.endpoint.substr(0, host) + location_.bucket + "." + location_.endpoint.substr(host) + "/" + key;
}

void S3Storage::put(const std::string& key, const std::filesystem::path& file, std::string_view media_type) {
  std::unique_ptr<std::FILE, FileCloser> source(std::fopen(file.c_str(), "rb"));
  if (!source) throw StorageError("cannot open upload " + file.string());
  std::error_code error;
  auto size = std::filesystem::file_size(file, error);
  if (error) throw StorageError("cannot size upload: " + error.message());

  CurlHandle handle = new_handle();
  // An empty media type, as media_type_essence gives for unparsable input, is sent as
  // application/octet-stream.
  std::string type = "Content-Type: " + std::string(media_type.empty() ? "application/octet-stream" : media_type);
  // The empty "Expect:" line stops curl from sending Expect: 100-continue, so the body follows
  // without waiting for the server.
  SignedRequest request(handle.get(), location_, object_url(key), header_list({kUnsignedPayload, type, "Expect:"}));
  curl_easy_setopt(handle.get(), CURLOPT_UPLOAD, 1L);
  // With no read function set, curl reads the body from this FILE* with fread.
  curl_easy_setopt(handle.get(), CURLOPT_READDATA, source.get());
  curl_easy_setopt(handle.get(), CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
  long status = request.perform("object upload");
  if (status < 200 || status >= 300) request.fail("object upload", status);
}

std::unique_ptr<ObjectReader> S3Storage::open(const std::string& key, std::uint64_t size) {
  return std::make_unique<S3Reader>(*this, location_, key, size);
}

void S3Storage::remove(const std::string& key) {
  CurlHandle handle = new_handle();
  SignedRequest request(handle.get(), location_, object_url(key), header_list({kUnsignedPayload}));
  curl_easy_setopt(handle.get(), CURLOPT_CUSTOMREQUEST, "DELETE");
  long status = request.perform("object delete");
  // 404 counts as removed, so a garbage sweep drops rows for objects that are already gone.
  if ((status < 200 || status >= 300) && status != 404) request.fail("object delete", status);
}

}  // namespace tarnwell::documents
