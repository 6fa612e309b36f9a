/*
 * Runs a libmicrohttpd daemon and turns its per-connection callbacks into one `Exchange` per
 * request. On the first callback, `begin` checks the header size, resolves the route and checks
 * the declared length; for uploads it also sets up a multipart parser. Body pieces then pass
 * through `consume`, which counts them against the limit. When the body ends, `dispatch` suspends
 * the connection and runs the handler on the worker pool, which resumes it so `answer` can queue
 * the result. Answers go out from memory, pulled from a source, from a file, or gzipped. Stream
 * answers start a producer thread whose `EventSink` is drained by `read_events`. `on_completed`
 * logs the request and frees the `Exchange`, and `bind`, `start` and `stop` manage the socket,
 * daemon, pool and producer threads.
 */
#include "core/http_engine.hpp"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <list>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "core/compression.hpp"
#include "core/multipart.hpp"
#include "core/worker_pool.hpp"

namespace tarnwell::engine {

namespace {

using Clock = std::chrono::steady_clock;

// Added to an upload's file limit when counting whole-body bytes, since the body also carries
// multipart framing.
constexpr std::uint64_t kMultipartOverhead = 64 * 1024;  // boundaries, part headers, text fields
// Each connection's memory: request headers, then the read buffer an upload's body arrives through
// (about half of it), so large bodies are read in few system calls. libmicrohttpd clears all of it
// between requests of a kept-alive connection, so an idle connection costs this much.
constexpr std::size_t kConnectionMemory = 256 * 1024;
// A client that sends its body without waiting for "100 Continue" would see its connection reset
// instead of the refusal; this much of an oversized body is read and dropped before answering.
constexpr std::uint64_t kDrainAllowance = 8 * 1024 * 1024;

// The four-iterator `std::equal` returns false when the lengths differ.
bool equals_ignoring_case(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return std::tolower(static_cast<unsigned char>(x)) == std::tolower(y); });
}

// Replacing control characters keeps a client-chosen path from breaking or forging log lines.
std::string sanitized_for_log(std::string text) {
  std::replace_if(
      text.begin(), text.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }, '?');
  return text;
}

enum MHD_Result collect_field(void* cls, enum MHD_ValueKind, const char* key, const char* value) {
  // `cls` is the `Fields` vector passed to `MHD_get_connection_values`. Null keys or values become
  // empty strings, and returning `MHD_YES` keeps the iteration going.
  static_cast<Fields*>(cls)->emplace_back(key ? key : "", value ? value : "");
  return MHD_YES;
}

std::string client_address(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  // The address is empty when it is unavailable or belongs to a family other than IPv4 or IPv6.
  if (!info || !info->client_addr) return {};
  char text[INET6_ADDRSTRLEN] = {};
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

std::optional<std::uint64_t> declared_length(const Request& request) {
  std::string value = request.header("Content-Length").value_or("");
  // Plain digits only, at most 19 of them, so `stoull` fits in 64 bits. Absent or malformed means
  // "not declared", and `consume` still enforces the limit on the bytes that actually arrive.
  if (value.empty() || value.size() > 19 || !std::all_of(value.begin(), value.end(), ::isdigit)) return std::nullopt;
  return std::stoull(value);
}

}  // namespace

std::optional<std::string> Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (equals_ignoring_case(key, name)) return value;
  return std::nullopt;
}

std::optional<std::string> Request::query_value(std::string_view name) const {
  for (const auto& [key, value] : query)
    if (key == name) return value;
  return std::nullopt;
}

Response refusal(int status, std::string_view message) {
  // The code is the status × 100, for example 413 becomes 41300.
  nlohmann::json body = {{"data", nullptr}, {"message", message}, {"code", status * 100}};
  return {status, "application/json; charset=utf-8", body.dump(), {}};
}

// One request on a connection, from its headers to its completion.
struct Exchange {
  // reading while the body arrives; working while the handler runs on the pool with the connection
  // suspended; answering once `answer` is set.
  enum class Phase { reading, working, answering };

  MHD_Connection* connection = nullptr;
  Request request;
  Route route;
  Clock::time_point started = Clock::now();
  Phase phase = Phase::reading;
  std::optional<Response> refused;  // the answer, whatever the body holds
  bool draining = false;            // refused, the rest of the body is read and dropped
  Response answer;
  // Set only when a stream handler started a producer. `answer()` then sends an event stream
  // instead of `answer`.
  std::shared_ptr<EventSink> stream;
  // Left at 0 in the log line when no answer was ever queued.
  int status = 0;
  std::uint64_t body_bytes = 0;
  std::unique_ptr<UploadReceiver> upload;
  std::unique_ptr<MultipartParser> form;

  // An upload is recognised by its handler alternative alone.
  bool is_upload() const { return std::holds_alternative<UploadHandler>(route.handler); }
};

// Bytes a pulled body hands over per call.
constexpr std::size_t kPullChunk = 64 * 1024;
// JSON answers from this size on go out compressed when the client accepts it.
constexpr std::size_t kCompressFrom = 4 * 1024;

namespace {

// A pulled body of unknown size, gzipped as it is read, straight into the engine's buffer.
class GzipSource {
 public:
  explicit GzipSource(BodySource plain) : plain_(std::move(plain)), input_(new char[kInputSize]) {}

  std::size_t read(char* out, std::size_t size) {
    std::size_t written = 0;
    // The loop pulls the next plain chunk whenever the writer needs input. A 0-byte read is passed
    // as the final flag, and the loop stops when `out` is full or the gzip stream is finished.
    // Once finished it returns 0, which `read_unsized_source` takes as the end.
    while (written < size && !writer_.finished()) {
      if (writer_.needs_input()) {
        std::size_t got = plain_(plain_offset_, input_.get(), kInputSize);
        plain_offset_ += got;
        writer_.give({input_.get(), got}, got == 0);
      }
      written += writer_.take(out + written, size - written);
    }
    return written;
  }

 private:
  static constexpr std::size_t kInputSize = 16 * 1024;

  BodySource plain_;
  GzipWriter writer_;
  std::unique_ptr<char[]> input_;  // left uninitialised: the source fills it
  std::uint64_t plain_offset_ = 0;
};

bool has_header(const Response& answer, std::string_view name) {
  return std::ranges::any_of(answer.headers,
                             [&](const auto& header) { return equals_ignoring_case(header.first, name); });
}

// Gzips a JSON answer of a few KB or more, or of unknown length, when the client accepts gzip.
void compress_json(const Request& request, Response& answer) {
  // Compressed cases: a pulled body of unknown length, or an in-memory body of at least 4 KiB. A
  // sized pulled body, a file body, a small body or an answer that already names an encoding are
  // left as they are.
  bool unsized = answer.source && answer.source_size == kUnknownSize;
  bool large = !answer.source && answer.body.size() >= kCompressFrom;
  if (!answer.content_type.starts_with("application/json") || !(unsized || large) ||
      has_header(answer, "Content-Encoding")) {
    return;
  }
  // Vary is added even when the client refuses gzip, so caches keep plain and compressed answers
  // apart either way.
  answer.headers.emplace_back("Vary", "Accept-Encoding");
  if (accepted_encoding(request.header("Accept-Encoding").value_or(""), false) != ContentEncoding::gzip) return;
  answer.headers.emplace_back("Content-Encoding", "gzip");
  if (unsized) {
    // Held by `shared_ptr` because `std::function` needs a copyable callable. The offset argument
    // is ignored; `GzipSource` counts its own input offset and relies on sequential reads.
    auto source = std::make_shared<GzipSource>(std::move(answer.source));
    answer.source = [source](std::uint64_t, char* out, std::size_t size) { return source->read(out, size); };
    return;
  }
  std::string compressed;
  // The whole body is compressed in a single final call.
  GzipWriter().write(answer.body, true, compressed);
  answer.body = std::move(compressed);
}

}  // namespace

struct Engine::Impl {
  EngineOptions options;
  Resolver resolver;
  Decorator decorator;
  WorkerPool pool;
  int listen_fd = -1;
  MHD_Daemon* daemon = nullptr;
  // Set once by `stop`. After that, `begin` answers 503 and `start_producer` refuses new streams.
  std::atomic<bool> stopping{false};
  std::atomic<bool> serving{false};

  struct Producing {
    std::shared_ptr<EventSink> sink;
    // Set by the producer thread as its last step, so reaping can join it without blocking.
    std::shared_ptr<std::atomic<bool>> done;
    std::thread thread;
  };
  std::mutex streams_mutex;
  std::list<Producing> streams;

  Impl(EngineOptions opts, Resolver r, Decorator d)
      : options(std::move(opts)),
        resolver(std::move(r)),
        decorator(std::move(d)),
        pool(options.worker_threads, options.max_queued_jobs) {}

  // ---- request flow ----

  MHD_Result on_request(MHD_Connection* connection, const char* url, const char* method, const char* upload_data,
                        size_t* upload_size, void** context) {
    // `*context` is null on the first callback of a request, which carries only the headers. The
    // `Exchange` made here lives until `on_completed` deletes it.
    auto* exchange = static_cast<Exchange*>(*context);
    if (!exchange) {
      exchange = new Exchange();
      *context = exchange;
      begin(*exchange, connection, url, method);
      // A refusal without draining is queued at once. A draining one waits for the body to be read
      // and dropped, and `dispatch` then queues it.
      return exchange->refused && !exchange->draining ? queue(*exchange, *exchange->refused) : MHD_YES;
    }
    // Setting `*upload_size` to 0 tells libmicrohttpd that every byte was taken. `MHD_NO` drops
    // the connection.
    if (*upload_size > 0) {
      bool keep = consume(*exchange, upload_data, *upload_size);
      *upload_size = 0;
      return keep ? MHD_YES : MHD_NO;
    }
    switch (exchange->phase) {
      case Exchange::Phase::reading: return dispatch(*exchange);
      case Exchange::Phase::working: return MHD_YES;  // resumed early by nothing; keep waiting
      case Exchange::Phase::answering: return answer(*exchange);
    }
    return MHD_NO;
  }

  void begin(Exchange& exchange, MHD_Connection* connection, const char* url, const char* method) {
    exchange.connection = connection;
    Request& request = exchange.request;
    request.method = method;
    request.path = url;
    request.remote_address = client_address(connection);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collect_field, &request.headers);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collect_field, &request.query);
    std::size_t header_bytes = 0;
    // Each header adds 4 bytes for ": " and CRLF. Example: "Host: a" counts 4 + 1 + 4 = 9.
    for (const auto& [key, value] : request.headers) header_bytes += key.size() + value.size() + 4;
    if (request.headers.size() > options.max_header_count || header_bytes > options.max_header_bytes) {
      exchange.refused = refusal(431, "请求头过大");
      return;
    }
    if (stopping) {
      exchange.refused = refusal(503, "服务正在停止，请稍后重试");
      return;
    }
    try {
      // A throwing resolver becomes a 500 for this request only.
      exchange.route = resolver(request);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "routing failed: %s\n", error.what());
      exchange.refused = refusal(500, "服务器内部错误");
      return;
    }
    // A declared length over the limit is refused before the body reaches any handler.
    std::uint64_t limit = body_limit(exchange);
    if (auto length = declared_length(request); length && *length > limit) {
      exchange.refused = too_large(exchange);
      // Draining happens only when the excess is within 8 MiB and the client sent no Expect
      // header. Example: with a 1 MiB limit, a declared 5 MiB body is read and dropped, while a
      // declared 20 MiB is refused at once.
      exchange.draining = *length <= limit + kDrainAllowance && !request.header("Expect");
      return;
    }
    // The upload receiver is created only after the length check passes.
    if (exchange.is_upload()) start_upload(exchange);
  }

  std::uint64_t body_limit(const Exchange& exchange) const {
    // For uploads, `body_limit` is the file limit, and the whole body may exceed it by the
    // multipart allowance.
    return exchange.is_upload() ? exchange.route.body_limit + kMultipartOverhead : exchange.route.body_limit;
  }

  static Response too_large(const Exchange& exchange) {
    return refusal(413, exchange.is_upload() ? "上传文件过大" : "请求体过大");
  }

  void start_upload(Exchange& exchange) {
    // The receiver enforces the file limit itself. The +64 KiB applies only to the whole-body
    // count in `consume`.
    exchange.upload = std::make_unique<UploadReceiver>(options.temp_dir, exchange.route.body_limit);
    auto boundary = MultipartParser::boundary_of(exchange.request.header("Content-Type").value_or(""));
    if (!boundary) {
      // With `refused` set, `consume` only counts the body from here on and never touches the
      // absent parser.
      exchange.refused = refusal(400, "请以 multipart/form-data 表单上传文件");
      return;
    }
    UploadReceiver& upload = *exchange.upload;
    exchange.form = std::make_unique<MultipartParser>(
        *boundary, [&upload](const PartHead& part, std::string_view data, std::uint64_t offset) {
          const char* file_name = part.file_name ? part.file_name->c_str() : nullptr;
          const char* media_type = part.media_type.empty() ? nullptr : part.media_type.c_str();
          return upload.add(part.name.c_str(), file_name, media_type, data.data(), data.size(), offset) ==
                 UploadReceiver::Outcome::ok;
        });
  }

  // Takes a piece of the body; false when the connection should be dropped.
  bool consume(Exchange& exchange, const char* data, size_t size) {
    exchange.body_bytes += size;
    // After a refusal, bytes are only counted. The connection survives while the total stays
    // within the limit plus 8 MiB. Example: with a 1 MiB limit, up to 9 MiB is read and dropped
    // before the connection is cut.
    if (exchange.refused) return exchange.body_bytes <= body_limit(exchange) + kDrainAllowance;
    if (exchange.body_bytes > body_limit(exchange)) {
      // A partly written upload file is discarded as soon as the body is known to be too large.
      if (exchange.upload) exchange.upload->discard();
      exchange.refused = too_large(exchange);
      return true;
    }
    if (!exchange.form) {
      exchange.request.body.append(data, size);
      return true;
    }
    if (!exchange.form->feed({data, size})) {
      // A parser-level failure leaves the outcome at ok, which `upload_refusal` answers with 400
      // "malformed form".
      exchange.refused = upload_refusal(exchange.upload->outcome());
    }
    return true;
  }

  static Response upload_refusal(UploadReceiver::Outcome outcome) {
    switch (outcome) {
      case UploadReceiver::Outcome::file_too_large: return refusal(413, "上传文件过大");
      case UploadReceiver::Outcome::fields_too_large: return refusal(413, "表单字段过大");
      case UploadReceiver::Outcome::second_file: return refusal(400, "一次只能上传一个文件");
      case UploadReceiver::Outcome::write_failed: return refusal(500, "保存上传文件失败");
      case UploadReceiver::Outcome::ok: break;
    }
    return refusal(400, "上传的表单格式不正确");
  }

  // The whole request is in: run its handler on the pool while the connection waits.
  MHD_Result dispatch(Exchange& exchange) {
    // A body that ended before the form's closing boundary is refused unless something already
    // refused it.
    if (exchange.form && !exchange.form->complete() && !exchange.refused) {
      exchange.refused = refusal(400, "上传的表单格式不正确");
    }
    if (exchange.refused) return queue(exchange, *exchange.refused);
    exchange.phase = Exchange::Phase::working;
    // The connection is suspended before the job is submitted, so the worker's resume always
    // follows the suspend.
    MHD_suspend_connection(exchange.connection);
    bool queued = pool.submit([this, &exchange] {
      run_handler(exchange);
      MHD_resume_connection(exchange.connection);
    });
    // When the pool takes no more jobs, a 503 is prepared and the connection resumed, so the next
    // callback queues it through `answer`.
    if (!queued) {
      exchange.answer = refusal(503, "服务繁忙，请稍后重试");
      exchange.phase = Exchange::Phase::answering;
      MHD_resume_connection(exchange.connection);
    }
    return MHD_YES;
  }

  void run_handler(Exchange& exchange) {
    try {
      exchange.answer = std::visit([&](auto& handler) { return call(exchange, handler); }, exchange.route.handler);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "error on %s %s: %s\n", exchange.request.method.c_str(),
                   sanitized_for_log(exchange.request.path).c_str(), error.what());
      exchange.answer = refusal(500, "服务器内部错误");
      // Dropping the stream makes `answer()` queue this 500 rather than an event-stream head.
      exchange.stream.reset();
    }
    exchange.phase = Exchange::Phase::answering;
  }

  Response call(Exchange& exchange, const Handler& handler) { return handler(exchange.request); }

  Response call(Exchange& exchange, const UploadHandler& handler) {
    // A receiver that recorded a failure is refused before the handler ever sees the file.
    if (exchange.upload->outcome() != UploadReceiver::Outcome::ok) return upload_refusal(exchange.upload->outcome());
    Response response = handler(exchange.request, exchange.upload->finish());
    exchange.upload->discard();  // before the answer goes out: a file the handler did not take is gone
    return response;
  }

  Response call(Exchange& exchange, const StreamHandler& handler) {
    auto started = handler(exchange.request);
    if (auto* response = std::get_if<Response>(&started)) return std::move(*response);
    // A null sink means the stream limit is reached or the engine is stopping, and the request is
    // answered with 503.
    auto sink = start_producer(std::move(std::get<Producer>(started)));
    if (!sink) return refusal(503, "服务繁忙，请稍后重试");
    exchange.stream = std::move(sink);
    // The two headers ask caches and buffering proxies to pass events straight through.
    return {200, "text/event-stream; charset=utf-8", {}, {{"Cache-Control", "no-cache"}, {"X-Accel-Buffering", "no"}}};
  }

  std::shared_ptr<EventSink> start_producer(Producer producer) {
    std::lock_guard lock(streams_mutex);
    // Finished threads are joined whenever a stream starts, so `streams` holds mostly live
    // producers when counted against `max_streams`.
    reap_finished_producers();
    if (streams.size() >= options.max_streams || stopping) return nullptr;
    auto sink = std::make_shared<EventSink>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // The thread shares the sink and flag by `shared_ptr`. A producer exception is logged, and
    // `finish` runs either way, so the client still receives what was queued.
    std::thread thread([sink, done, producer = std::move(producer)] {
      try {
        producer(*sink);
      } catch (const std::exception& error) {
        std::fprintf(stderr, "event stream failed: %s\n", error.what());
      }
      sink->finish();
      *done = true;
    });
    streams.push_back({sink, done, std::move(thread)});
    return sink;
  }

  void reap_finished_producers() {
    for (auto it = streams.begin(); it != streams.end();) {
      if (!*it->done) {
        ++it;
        continue;
      }
      it->thread.join();
      it = streams.erase(it);
    }
  }

  MHD_Result answer(Exchange& exchange) {
    // Only non-stream answers go through `queue` and may be compressed.
    if (!exchange.stream) return queue(exchange, exchange.answer);
    Response& head = exchange.answer;
    if (decorator) decorator(exchange.request, head);
    // This heap `shared_ptr` keeps the sink alive for as long as the response exists.
    // `release_events` deletes it.
    auto* holder = new std::shared_ptr<EventSink>(exchange.stream);
    // An unknown size makes the response chunked, and `read_events` is asked for up to 4096 bytes
    // at a time.
    MHD_Response* response =
        MHD_create_response_from_callback(MHD_SIZE_UNKNOWN, 4096, read_events, holder, release_events);
    if (!response) {
      delete holder;
      return MHD_NO;
    }
    MHD_Connection* connection = exchange.connection;
    // While nothing is queued, the sink suspends the connection, and a later `send` resumes it.
    exchange.stream->attach([connection] { MHD_suspend_connection(connection); },
                            [connection] { MHD_resume_connection(connection); });
    return send(exchange, head, response);
  }

  static ssize_t read_events(void* cls, uint64_t, char* buffer, size_t max) {
    auto& sink = **static_cast<std::shared_ptr<EventSink>*>(cls);
    std::size_t written = 0;
    switch (sink.pull(buffer, max, written)) {
      case EventSink::Pull::data: return static_cast<ssize_t>(written);
      // The connection has just been suspended, and it is read again after the sink's wake call.
      case EventSink::Pull::parked: return 0;
      case EventSink::Pull::end: return MHD_CONTENT_READER_END_OF_STREAM;
    }
    return MHD_CONTENT_READER_END_WITH_ERROR;
  }

  // A body of known size read piece by piece as the client takes it, never held whole.
  static MHD_Response* pulled_response(Response& answer) {
    bool sized = answer.source_size != kUnknownSize;
    auto* holder = new BodySource(std::move(answer.source));
    MHD_Response* response = MHD_create_response_from_callback(
        sized ? answer.source_size : MHD_SIZE_UNKNOWN, kPullChunk, sized ? read_source : read_unsized_source, holder,
        [](void* cls) { delete static_cast<BodySource*>(cls); });
    // When no response was made, the holder is freed here.
    if (!response) delete holder;
    return response;
  }

  // A body sent from a file by the kernel (sendfile), never copied through the service.
  static MHD_Response* file_response(Response& answer) {
    MHD_Response* response =
        MHD_create_response_from_fd_at_offset64(answer.source_size, answer.file->get(), answer.file_offset);
    // On failure the descriptor stays with `answer.file`, which still closes it.
    if (response) answer.file->release();  // the response closes it
    return response;
  }

  static ssize_t read_source(void* cls, uint64_t offset, char* buffer, size_t max) {
    ssize_t got = read_unsized_source(cls, offset, buffer, max);
    // A sized body that runs out early is reported as an error rather than a normal end.
    return got == MHD_CONTENT_READER_END_OF_STREAM ? MHD_CONTENT_READER_END_WITH_ERROR : got;
  }

  static ssize_t read_unsized_source(void* cls, uint64_t offset, char* buffer, size_t max) {
    try {
      std::size_t got = (*static_cast<BodySource*>(cls))(offset, buffer, max);
      return got > 0 ? static_cast<ssize_t>(got) : MHD_CONTENT_READER_END_OF_STREAM;
    } catch (const std::exception& error) {
      std::fprintf(stderr, "answer body ended early: %s\n", error.what());
      return MHD_CONTENT_READER_END_WITH_ERROR;
    }
  }

  // The connection is done with the stream (finished, or the client went away).
  static void release_events(void* cls) {
    auto* holder = static_cast<std::shared_ptr<EventSink>*>(cls);
    (*holder)->close();
    delete holder;
  }

  MHD_Result queue(Exchange& exchange, Response& answer) {
    // The decorator runs before compression, on every queued answer including refusals.
    if (decorator) decorator(exchange.request, answer);
    compress_json(exchange.request, answer);
    MHD_Response* response = answer.file     ? file_response(answer)
                             : answer.source ? pulled_response(answer)
                                             : MHD_create_response_from_buffer(answer.body.size(), answer.body.data(),
                                                                               MHD_RESPMEM_MUST_COPY);
    if (!response) return MHD_NO;
    return send(exchange, answer, response);
  }

  MHD_Result send(Exchange& exchange, const Response& answer, MHD_Response* response) {
    if (!answer.content_type.empty()) MHD_add_response_header(response, "Content-Type", answer.content_type.c_str());
    for (const auto& [name, value] : answer.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
    exchange.status = answer.status;
    MHD_Result result = MHD_queue_response(exchange.connection, static_cast<unsigned>(answer.status), response);
    // This drops only this function's reference. The connection holds its own once the response is
    // queued.
    MHD_destroy_response(response);
    return result;
  }

  // One line per request: method, path and status only; query strings and headers may carry secrets.
  static void on_completed(void*, MHD_Connection*, void** context, enum MHD_RequestTerminationCode) {
    auto* exchange = static_cast<Exchange*>(*context);
    if (!exchange) return;
    // Time is measured from the first callback, when the headers were in, to completion.
    auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - exchange->started);
    std::fprintf(stderr, "%s %s %d %.1fms\n", exchange->request.method.c_str(),
                 sanitized_for_log(exchange->request.path).c_str(), exchange->status, elapsed.count());
    delete exchange;
    *context = nullptr;
  }

  static MHD_Result dispatch_entry(void* cls, MHD_Connection* connection, const char* url, const char* method,
                                   const char*, const char* upload_data, size_t* upload_size, void** context) {
    return static_cast<Impl*>(cls)->on_request(connection, url, method, upload_data, upload_size, context);
  }

  // ---- lifecycle ----

  int bind(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // `AI_NUMERICSERV` because the service is the port number as text. Only the first address
    // found is used.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || !found) {
      throw std::runtime_error("cannot resolve " + host);
    }
    std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    int fd = socket(found->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    // Lets a restarted service bind the port again while old connections still linger.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Accepted sockets inherit it: answers are not held back for the client's delayed acknowledgement.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (fd < 0 || ::bind(fd, found->ai_addr, found->ai_addrlen) != 0 || ::listen(fd, options.listen_backlog) != 0) {
      if (fd >= 0) ::close(fd);
      throw std::runtime_error("cannot listen on " + host + ":" + service);
    }
    listen_fd = fd;
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    // The bound port is read back, which is how a caller learns the port the kernel chose for port
    // 0.
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
    return ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                             : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  }

  void start() {
    if (listen_fd < 0) throw std::runtime_error("bind before start");
    std::filesystem::create_directories(options.temp_dir);
    // Each connection gets at least 256 KiB, or twice the header limit when that is larger.
    unsigned memory_limit = static_cast<unsigned>(std::max(kConnectionMemory, options.max_header_bytes * 2));
    daemon = MHD_start_daemon(
        MHD_USE_EPOLL_INTERNAL_THREAD | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG, 0, nullptr, nullptr,
        dispatch_entry, this, MHD_OPTION_LISTEN_SOCKET, listen_fd, MHD_OPTION_THREAD_POOL_SIZE, options.network_threads,
        MHD_OPTION_CONNECTION_LIMIT, options.max_connections, MHD_OPTION_PER_IP_CONNECTION_LIMIT,
        options.max_connections_per_address, MHD_OPTION_CONNECTION_TIMEOUT,
        static_cast<unsigned>(options.idle_timeout.count()), MHD_OPTION_CONNECTION_MEMORY_LIMIT,
        static_cast<size_t>(memory_limit), MHD_OPTION_NOTIFY_COMPLETED, on_completed, this, MHD_OPTION_END);
    if (!daemon) throw std::runtime_error("cannot start the HTTP engine");
    listen_fd = -1;  // the daemon owns it now
    serving = true;
  }

  void stop() {
    // The exchange makes `stop` run once; later calls, including the destructor's, return here.
    if (!daemon || stopping.exchange(true)) return;
    serving = false;
    listen_fd = MHD_quiesce_daemon(daemon);  // no new connections; the socket is ours to close
    pool.shutdown();                         // every waiting connection gets its answer and is resumed
    {
      std::lock_guard lock(streams_mutex);
      // Every sink is closed before any join, so each producer sees false from `send` or
      // `wait_for` and returns.
      for (auto& producing : streams) producing.sink->close();
      for (auto& producing : streams) producing.thread.join();
      streams.clear();
    }
    MHD_stop_daemon(daemon);
    daemon = nullptr;
    // Closes the socket handed back by quiescing.
    if (listen_fd >= 0) ::close(std::exchange(listen_fd, -1));
  }

  ~Impl() {
    stop();
    // Covers `bind` without `start`: `stop` returns early when there is no daemon, leaving the
    // socket open.
    if (listen_fd >= 0) ::close(listen_fd);
  }
};

Engine::Engine(EngineOptions options, Resolver resolver, Decorator decorator)
    : impl_(std::make_unique<Impl>(std::move(options), std::move(resolver), std::move(decorator))) {}

Engine::~Engine() = default;

int Engine::bind(const std::string& host, int port) { return impl_->bind(host, port); }
void Engine::start() { impl_->start(); }
void Engine::stop() { impl_->stop(); }
bool Engine::running() const { return impl_->serving; }

}  // namespace tarnwell::engine
