#include "core/list_answer.hpp"

#include <algorithm>
#include <cstring>
#include <memory>

#include "core/json_text.hpp"

namespace tarnwell {

namespace {

// The rows not yet sent, read ahead only as far as the client asks.
class ListCursor {
 public:
  ListCursor(std::shared_ptr<Connection> connection, Statement statement, RowText row_text)
      : connection_(std::move(connection)), statement_(std::move(statement)), row_text_(std::move(row_text)) {
    pending_ = R"({"code":0,"data":[)";
    if (statement_.step()) {
      row_text_(statement_, pending_);
    } else {
      finish();
    }
  }

  std::size_t read(char* out, std::size_t size) {
    while (pending_.size() - sent_ < size && !done_) {
      if (statement_.step()) {
        pending_ += ',';
        row_text_(statement_, pending_);
      } else {
        finish();
      }
    }
    std::size_t count = std::min(size, pending_.size() - sent_);
    std::memcpy(out, pending_.data() + sent_, count);
    sent_ += count;
    if (sent_ == pending_.size() || sent_ >= kCompactAfter) {
      pending_.erase(0, sent_);
      sent_ = 0;
    }
    return count;
  }

 private:
  static constexpr std::size_t kCompactAfter = 64 * 1024;

  void finish() {
    pending_ += R"(],"message":"成功"})";
    done_ = true;
  }

  std::shared_ptr<Connection> connection_;  // declared first: outlives the statement made on it
  Statement statement_;
  RowText row_text_;
  std::string pending_;
  std::size_t sent_ = 0;
  bool done_ = false;
};

}  // namespace

RawReply list_answer(RequestContext& ctx, Statement statement, RowText row_text) {
  auto cursor = std::make_shared<ListCursor>(ctx.shared_db(), std::move(statement), std::move(row_text));
  RawReply reply{200, {}, "application/json; charset=utf-8"};
  reply.source = [cursor](std::uint64_t, char* out, std::size_t size) { return cursor->read(out, size); };
  reply.source_size = kUnknownBodySize;
  return reply;
}

}  // namespace tarnwell
