// Refusals a handler throws; each becomes an envelope with its status and Chinese message.
#pragma once
#include <stdexcept>
#include <string>

namespace tarnwell {

inline constexpr int kTokenExpiredCode = 40101;
inline constexpr const char* kStorageFullMessage = "服务器存储空间不足";

// A refusal with its status and the Chinese text the client shows as it is.
class ApiError : public std::runtime_error {
 public:
  ApiError(int status, const std::string& message, int code = 0)
      : std::runtime_error(message), status_(status), code_(code ? code : status * 100) {}
  int status() const { return status_; }
  int code() const { return code_; }

 private:
  int status_;
  int code_;
};

[[noreturn]] inline void bad_request(const std::string& message) { throw ApiError(400, message); }
[[noreturn]] inline void not_found(const std::string& message) { throw ApiError(404, message); }
[[noreturn]] inline void forbidden(const std::string& message) { throw ApiError(403, message); }

}  // namespace tarnwell
