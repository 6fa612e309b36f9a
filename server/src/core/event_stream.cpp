/*
 * Keeps one text buffer of server-sent-event lines, shared under one mutex by a producer thread
 * and the engine's network thread. `send` formats a line and `queue` blocks on `changed_` until
 * there is room, then wakes a parked connection. `pull` drains bytes into the engine's buffer and
 * notifies blocked producers, or parks the connection while the buffer is empty. `close` (client
 * gone) and `finish` (producer done) are the two ways a stream ends.
 */
#include "core/event_stream.hpp"

#include <algorithm>
#include <cstring>

namespace tarnwell {

namespace {

std::string data_line(const nlohmann::json& data) {
  // Compact JSON on one line. Invalid UTF-8 is replaced rather than throwing, so one bad string
  // cannot abort the stream.
  return "data: " + data.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n\n";
}

}  // namespace

bool EventSink::send(const nlohmann::json& event) { return queue(data_line(event)); }

bool EventSink::send(std::string_view name, const nlohmann::json& data) {
  return queue("event: " + std::string(name) + "\n" + data_line(data));
}

bool EventSink::queue(const std::string& line) {
  std::unique_lock lock(mutex_);
  // An empty buffer always accepts, so a single line larger than `max_pending_` still goes in
  // instead of waiting forever. Otherwise the producer waits until the line fits or the sink
  // closes.
  changed_.wait(lock, [&] { return closed_ || pending_.empty() || pending_.size() + line.size() <= max_pending_; });
  if (closed_) return false;
  pending_ += line;
  wake_locked();
  return true;
}

bool EventSink::open() const {
  std::lock_guard lock(mutex_);
  return !closed_;
}

bool EventSink::wait_for(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, duration, [&] { return closed_; });
  return !closed_;
}

void EventSink::attach(std::function<void()> park, std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  park_ = std::move(park);
  wake_ = std::move(wake);
}

EventSink::Pull EventSink::pull(char* buffer, std::size_t max, std::size_t& written) {
  std::lock_guard lock(mutex_);
  // At most `max` bytes move per call, and the rest stays queued for the next pull.
  written = std::min(max, pending_.size());
  if (written > 0) {
    std::memcpy(buffer, pending_.data(), written);
    pending_.erase(0, written);
    changed_.notify_all();
    return Pull::data;
  }
  // End is reported only once the buffer is empty, so data queued before `finish` or `close` is
  // still written out.
  if (closed_ || finished_) return Pull::end;
  // `parked_` is set under the same lock that `queue` holds when it calls `wake_locked`, so each
  // park is matched by exactly one resume.
  parked_ = true;
  park_();
  return Pull::parked;
}

void EventSink::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  wake_locked();
  changed_.notify_all();
}

void EventSink::finish() {
  std::lock_guard lock(mutex_);
  finished_ = true;
  wake_locked();
}

void EventSink::wake_locked() {
  if (!parked_) return;
  parked_ = false;
  wake_();
}

}  // namespace tarnwell
