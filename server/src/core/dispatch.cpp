/*
 * Turns one routed request into a reply. Each of the three dispatch entry points gives run_route a
 * lambda that takes its own handler kind out of route.handler. run_route borrows a shared pooled
 * connection, builds the RequestContext, checks the bearer token on signed-in routes and runs the
 * handler. It turns every exception into an envelope: ApiError keeps its status and code, DbError
 * goes through database_failure, and anything else becomes 507 or 500, the last two being logged
 * to stderr.
 */
#include "core/dispatch.hpp"

#include <cerrno>
#include <cstdio>
#include <system_error>

namespace tarnwell {

namespace {

void log_failure(const IncomingRequest& request, const char* kind, const char* what) {
  std::string method(request.method()), path(request.path());
  std::fprintf(stderr, "%s on %s %s: %s\n", kind, method.c_str(), path.c_str(), what);
}

SignedInUser signed_in_user(const RequestContext& ctx, Connection& db, const Authenticator& authenticate) {
  auto token = ctx.bearer_token();
  // A missing token and an unknown or expired one both answer 401 with kTokenExpiredCode, only the
  // message differs.
  if (!token) throw ApiError(401, "请先登录", kTokenExpiredCode);
  auto user = authenticate(db, *token);
  if (!user) throw ApiError(401, "登录已过期，请重新登录", kTokenExpiredCode);
  return *user;
}

// A failure the user can act on, or the service's fault: what the client is told.
struct FailureAnswer {
  int status;
  const char* message;
};

FailureAnswer database_failure(const DbError& error) {
  // Extended codes are matched first, which Connection enables, to tell foreign-key and uniqueness
  // failures apart; other constraint failures fall through to 500.
  switch (error.code()) {
    // A record this request refers to was deleted by another request in the meantime.
    case SQLITE_CONSTRAINT_FOREIGNKEY: return {404, "相关记录不存在或已被删除"};
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY: return {409, "数据已被修改，请刷新后重试"};
    default: break;
  }
  // The low byte is the primary code, so for example any extended busy code still maps to 503.
  switch (error.code() & 0xff) {
    case SQLITE_BUSY: return {503, "服务繁忙，请稍后重试"};
    case SQLITE_FULL: return {507, kStorageFullMessage};
    default: return {500, "服务器内部错误"};
  }
}

bool is_storage_full(const std::exception& error) {
  const auto* system = dynamic_cast<const std::system_error*>(&error);
  // Only a std::system_error with ENOSPC or EDQUOT counts as a full store.
  return system && (system->code() == std::errc::no_space_on_device || system->code().value() == EDQUOT);
}

RawReply enveloped(const Reply& reply) { return envelope(reply.status, reply.data, reply.message, 0); }

// Runs `handle(ctx)` with a pooled connection and, on signed-in routes, the caller checked first.
template <class Handle>
auto run_route(const Route& route, const IncomingRequest& request, Database& database,
               const Authenticator& authenticate, const Handle& handle)
    -> decltype(handle(std::declval<RequestContext&>())) {
  try {
    // The connection is a shared pointer, so the copy given to the context through set_shared_db
    // keeps it out of the pool as long as that copy lives.
    auto connection = database.acquire_shared();
    RequestContext ctx(request, route.param_names, *connection);
    ctx.set_shared_db(connection);
    if (route.access == Access::signed_in) ctx.set_user(signed_in_user(ctx, *connection, authenticate));
    return handle(ctx);
  } catch (const ApiError& error) {
    return envelope(error.status(), nullptr, error.what(), error.code());
  } catch (const DbError& error) {
    log_failure(request, "database error", error.what());
    FailureAnswer answer = database_failure(error);
    // The error code is the status times 100, e.g. 409 gives 40900, in line with the 50700 and
    // 50000 below.
    return envelope(answer.status, nullptr, answer.message, answer.status * 100);
  } catch (const std::exception& error) {
    log_failure(request, "error", error.what());
    if (is_storage_full(error)) return envelope(507, nullptr, kStorageFullMessage, 50700);
    return envelope(500, nullptr, "服务器内部错误", 50000);
  }
}

}  // namespace

std::string status_message(int status) {
  switch (status) {
    case 400: return "请求格式不正确";
    case 401: return "请先登录";
    case 403: return "没有权限执行此操作";
    case 404: return "请求的资源不存在";
    case 405: return "不支持的请求方法";
    case 413: return "请求体过大";
    case 429: return "请求过于频繁，请稍后再试";
    case 507: return kStorageFullMessage;
    // Other statuses of 500 and above get the internal-error message, the rest a general failure
    // one.
    default: return status >= 500 ? "服务器内部错误" : "请求失败";
  }
}

RawReply dispatch(const Route& route, const IncomingRequest& request, Database& database,
                  const Authenticator& authenticate) {
  // A route whose handler is of another kind makes std::get throw inside run_route's try, which
  // answers 500.
  return run_route(route, request, database, authenticate,
                   [&](RequestContext& ctx) { return std::get<RawHandler>(route.handler)(ctx); });
}

std::variant<RawReply, Producer> dispatch_stream(const Route& route, const IncomingRequest& request, Database& database,
                                                 const Authenticator& authenticate) {
  return run_route(route, request, database, authenticate,
                   [&](RequestContext& ctx) -> std::variant<RawReply, Producer> {
                     auto started = std::get<StreamHandler>(route.handler)(ctx);
                     // A stream handler may answer with a plain Reply instead of starting a
                     // stream, and that reply is enveloped like any other.
                     if (auto* reply = std::get_if<Reply>(&started)) return enveloped(*reply);
                     return std::get<Producer>(std::move(started));
                   });
}

RawReply dispatch_upload(const Route& route, const IncomingRequest& request, UploadedFile& file, Database& database,
                         const Authenticator& authenticate) {
  return run_route(route, request, database, authenticate, [&](RequestContext& ctx) {
    // The form is refused before the upload handler runs.
    if (!file.has_file()) bad_request("请选择要上传的文件");
    return enveloped(std::get<UploadHandler>(route.handler)(ctx, file));
  });
}

}  // namespace tarnwell
