/*
 * Builds the API's route table and the per-request view that handlers use. The typed registration
 * calls wrap `Handler`s with `enveloped` into `RawHandler`s that produce the JSON envelope. `add`
 * then prefixes the pattern with `kApiPrefix` and records its ":name" parameter names in order.
 * `RequestContext::param` turns a name into its index in that list and asks the `IncomingRequest`
 * for the matched segment at that index. Helpers for ids, the API-path test and the envelope
 * itself complete the file.
 */
#include "core/http.hpp"

#include <algorithm>
#include <stdexcept>

namespace tarnwell {

std::string RequestContext::param(std::string_view name) const {
  auto it = std::find(param_names_.begin(), param_names_.end(), name);
  // An unknown name is a programming error in the route, so it throws `logic_error` rather than
  // producing a client answer.
  if (it == param_names_.end()) throw std::logic_error("the route has no parameter " + std::string(name));
  // Example: for "/api/v1/projects/:pid/files/:fid", `param("fid")` asks for segment 1.
  return request_.path_segment(static_cast<std::size_t>(it - param_names_.begin()));
}

std::shared_ptr<Connection> RequestContext::shared_db() const {
  // Only usable after `set_shared_db`. Without an owner it throws rather than returning null.
  if (!db_owner_) throw std::logic_error("this request's connection is not shared");
  return db_owner_;
}

std::optional<std::string> RequestContext::bearer_token() const {
  constexpr std::string_view kPrefix = "Bearer ";
  auto value = header("Authorization");
  // The prefix must match exactly, including case and one space, and a token must follow. "Bearer
  // " alone gives nullopt.
  if (!value || value->size() <= kPrefix.size() || !value->starts_with(kPrefix)) return std::nullopt;
  return value->substr(kPrefix.size());
}

void Api::get(std::string_view pattern, Handler handler, Access access) {
  add(Method::get, pattern, enveloped(std::move(handler)), access);
}
void Api::post(std::string_view pattern, Handler handler, Access access) {
  add(Method::post, pattern, enveloped(std::move(handler)), access);
}
void Api::put(std::string_view pattern, Handler handler, Access access) {
  add(Method::put, pattern, enveloped(std::move(handler)), access);
}
void Api::del(std::string_view pattern, Handler handler, Access access) {
  add(Method::del, pattern, enveloped(std::move(handler)), access);
}
void Api::raw_get(std::string_view pattern, RawHandler handler, Access access) {
  add(Method::get, pattern, std::move(handler), access);
}

void Api::stream(std::string_view pattern, StreamHandler handler, Access access, Method method) {
  add(method, pattern, std::move(handler), access);
}
void Api::upload(std::string_view pattern, UploadHandler handler, std::uint64_t file_limit, Access access) {
  // The effective limit is the smaller of the two. Example: a route asking for 100 MB under an
  // `upload_limit` of 20 MB gets 20 MB.
  add(Method::post, pattern, std::move(handler), access, std::min<std::uint64_t>(file_limit, config_.upload_limit));
}

RawHandler Api::enveloped(Handler handler) {
  return [handler = std::move(handler)](RequestContext& ctx) {
    Reply reply = handler(ctx);
    // Handler replies always carry code 0. Only the status, data and message vary.
    return envelope(reply.status, reply.data, reply.message, 0);
  };
}

void Api::add(Method method, std::string_view pattern, decltype(Route::handler) handler, Access access,
              std::uint64_t body_limit) {
  // `param_names` starts empty and is filled by the scan below.
  Route route{method, std::string(kApiPrefix) + std::string(pattern), {}, access, std::move(handler), body_limit};
  std::size_t start = 0;
  // Example: in "/api/v1/projects/:id/files/:fid" the first "/:" yields "id", ending at the next
  // slash. The scan then resumes there and finds "fid", which ends at the pattern's end.
  while ((start = route.pattern.find("/:", start)) != std::string::npos) {
    std::size_t end = std::min(route.pattern.find('/', start + 1), route.pattern.size());
    std::string name = route.pattern.substr(start + 2, end - start - 2);
    bool repeated = std::find(route.param_names.begin(), route.param_names.end(), name) != route.param_names.end();
    // A bare ":" segment or a name used twice is rejected at registration, so `param` lookups are
    // unambiguous.
    if (name.empty() || repeated) throw std::logic_error("bad route pattern " + route.pattern);
    route.param_names.push_back(std::move(name));
    start = end;
  }
  routes_.push_back(std::move(route));
}

bool is_api_path(std::string_view path) {
  // Matches "/api/v1" and "/api/v1/..." but not "/api/v10".
  return path == kApiPrefix || (path.starts_with(kApiPrefix) && path.substr(kApiPrefix.size()).starts_with('/'));
}

std::int64_t parse_id(std::string_view text, const std::string& not_found_message) {
  // Accepted: 1 to 18 digits with no leading zero, so `stoll` cannot overflow. Text such as "0",
  // "007", "-1" or "1e3" goes to `not_found` instead.
  if (text.empty() || text.size() > 18 || text.front() == '0' ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    not_found(not_found_message);
  }
  return std::stoll(std::string(text));
}

std::string id_text(std::int64_t id) { return std::to_string(id); }

RawReply envelope(int status, const json& data, const std::string& message, int code) {
  json body = {{"data", data}, {"message", message}, {"code", code}};
  // Invalid UTF-8 in the message or data is replaced rather than throwing while the answer is
  // built.
  return {status, body.dump(-1, ' ', false, json::error_handler_t::replace), "application/json; charset=utf-8"};
}

}  // namespace tarnwell
