/*
 * Installs the chat stream endpoint on the cpp-httplib server. Each request first goes through the
 * shared dispatch path, using a route whose handler only plans the chat turn. All authentication
 * and database work therefore ends inside dispatch. Only when planning succeeded does the handler
 * switch to a chunked text/event-stream response, and the provider then runs the turn and writes
 * each event to the client. StreamRequest adapts the httplib request to the IncomingRequest
 * interface that dispatch expects.
 */
#include "assistant/chat_stream_route.hpp"

#include <memory>

#include "assistant/chat_turn.hpp"
#include "assistant/sse.hpp"
#include "core/httplib_server.hpp"

namespace tarnwell {

namespace {

// Pause between the rule assistant's delta events; run_chat_turn passes it on and the Dify relay
// ignores it.
constexpr auto kDeltaPause = std::chrono::milliseconds(40);
constexpr std::string_view kStreamPath = "/assistant/chat/stream";

class StreamRequest : public IncomingRequest {
 public:
  // Keeps only a reference, so an instance is valid only while the httplib handler is running;
  // dispatch uses it synchronously inside the handler.
  explicit StreamRequest(const httplib::Request& req) : req_(req) {}
  std::string_view method() const override { return req_.method; }
  std::string_view path() const override { return req_.path; }
  // This route takes no path parameters and reads no query string, so both lookups report nothing.
  std::string path_segment(std::size_t) const override { return {}; }
  std::optional<std::string> query(std::string_view) const override { return std::nullopt; }
  // An absent header gives nullopt rather than an empty string, so dispatch can tell a missing
  // header from an empty one.
  std::optional<std::string> header(std::string_view name) const override {
    std::string key(name);
    if (!req_.has_header(key.c_str())) return std::nullopt;
    return req_.get_header_value(key.c_str());
  }
  const std::string& body() const override { return req_.body; }
  const std::string& remote_address() const override { return req_.remote_addr; }

 private:
  const httplib::Request& req_;
};

}  // namespace

void install_chat_stream_route(httplib::Server& server, Database& database, const crypto::SecretBox& secrets,
                               Authenticator authenticate) {
  std::string path = std::string(kApiPrefix) + std::string(kStreamPath);
  server.Post(path, [&database, &secrets, authenticate, path](const httplib::Request& req, httplib::Response& res) {
    // Shared ownership keeps the planned turn alive for the content provider, which httplib calls
    // after this handler has returned.
    auto turn = std::make_shared<std::optional<assistant::ChatTurn>>();
    // The handler only plans the turn, and its empty reply is discarded; whenever dispatch does
    // not run it to completion, turn stays empty.
    Route route{Method::post, path, {}, Access::signed_in, [&](RequestContext& ctx) {
                  *turn = assistant::plan_chat_turn(ctx, secrets, assistant::system_now());
                  return RawReply{};
                }};
    RawReply refusal = dispatch(route, StreamRequest(req), database, authenticate);
    // Nothing was planned, so dispatch's own reply (refusal or error) is sent as an ordinary
    // response.
    if (!turn->has_value()) return write_reply(res, refusal);
    res.set_header("Cache-Control", "no-cache");
    // The offset is ignored: one provider call runs the whole turn, then marks the stream done and
    // returns true. The event sink reports false once the connection is no longer writable or a
    // write fails; that is how the turn learns the client left.
    res.set_chunked_content_provider("text/event-stream", [turn](std::size_t, httplib::DataSink& sink) {
      assistant::run_chat_turn(
          **turn,
          [&sink](const assistant::WireEvent& event) {
            std::string text = assistant::format_sse(event);
            return sink.is_writable() && sink.write(text.data(), text.size());
          },
          kDeltaPause);
      sink.done();
      return true;
    });
  });
}

}  // namespace tarnwell
