#include "core/list_answer.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

#include "core/json_text.hpp"

namespace tarnwell {

namespace {

constexpr std::string_view kEnvelopeStart = R"({"code":0,"data":)";
constexpr std::string_view kEnvelopeEnd = R"(,"message":"成功"})";

// The rows not yet sent, read ahead only as far as the client asks.
class ListCursor {
 public:
  ListCursor(std::shared_ptr<Connection> connection, Statement statement, RowText row_text,
             std::optional<ListGroups> groups)
      : connection_(std::move(connection)),
        statement_(std::move(statement)),
        row_text_(std::move(row_text)),
        groups_(std::move(groups)) {
    pending_ = kEnvelopeStart;
    pending_ += groups_ ? "{" : "[";
    if (groups_) open_group(0);
    // The first row now: a failing query is still answered as a plain error.
    next_row();
  }

  // Fills `out` with the next bytes; 0 once everything is sent. Only the text of the row that did
  // not fit waits here, so memory stays one row whatever the list's length.
  std::size_t read(char* out, std::size_t size) {
    std::size_t written = 0;
    while (written < size) {
      if (sent_ == pending_.size()) {
        if (done_) break;
        pending_.clear();
        sent_ = 0;
        next_row();
        continue;
      }
      std::size_t count = std::min(size - written, pending_.size() - sent_);
      std::memcpy(out + written, pending_.data() + sent_, count);
      written += count;
      sent_ += count;
    }
    return written;
  }

 private:
  void next_row() {
    if (!statement_.step()) return finish();
    if (groups_) enter_group(statement_.text_view(groups_->column));
    std::size_t before = pending_.size();
    if (!first_in_array_) pending_ += ',';
    std::size_t row_start = pending_.size();
    row_text_(statement_, pending_);
    if (pending_.size() == row_start) {
      pending_.resize(before);  // the row was left out
    } else {
      first_in_array_ = false;
    }
  }

  // Closes arrays until the row's own is open; rows come in key order.
  void enter_group(std::string_view key) {
    auto found = std::find(groups_->keys.begin() + static_cast<std::ptrdiff_t>(group_), groups_->keys.end(), key);
    if (found == groups_->keys.end()) throw std::logic_error("list row outside its groups: " + std::string(key));
    while (groups_->keys[group_] != key) open_group(group_ + 1);
  }

  void open_group(std::size_t index) {
    if (index > 0) pending_ += "],";
    group_ = index;
    append_json_string(pending_, groups_->keys[index]);
    pending_ += ":[";
    first_in_array_ = true;
  }

  void finish() {
    if (groups_) {
      while (group_ + 1 < groups_->keys.size()) open_group(group_ + 1);
      pending_ += "]}";
    } else {
      pending_ += ']';
    }
    pending_ += kEnvelopeEnd;
    done_ = true;
  }

  std::shared_ptr<Connection> connection_;  // declared first: outlives the statement made on it
  Statement statement_;
  RowText row_text_;
  std::optional<ListGroups> groups_;
  std::size_t group_ = 0;
  bool first_in_array_ = true;
  std::string pending_;
  std::size_t sent_ = 0;
  bool done_ = false;
};

RawReply cursor_answer(RequestContext& ctx, Statement statement, RowText row_text, std::optional<ListGroups> groups) {
  auto cursor =
      std::make_shared<ListCursor>(ctx.shared_db(), std::move(statement), std::move(row_text), std::move(groups));
  RawReply reply{200, {}, "application/json; charset=utf-8"};
  reply.source = [cursor](std::uint64_t, char* out, std::size_t size) { return cursor->read(out, size); };
  reply.source_size = kUnknownBodySize;
  return reply;
}

}  // namespace

RowText json_rows(std::function<json(const Statement& row)> row_json) {
  return [row_json = std::move(row_json)](const Statement& row, std::string& out) { append_json(out, row_json(row)); };
}

RawReply list_answer(RequestContext& ctx, Statement statement, RowText row_text) {
  return cursor_answer(ctx, std::move(statement), std::move(row_text), std::nullopt);
}

RawReply grouped_list_answer(RequestContext& ctx, Statement statement, RowText row_text, ListGroups groups) {
  return cursor_answer(ctx, std::move(statement), std::move(row_text), std::move(groups));
}

}  // namespace tarnwell
