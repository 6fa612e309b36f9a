// The producer's side of a server-sent event stream, decoupled from the network engine.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tarnwell {

// Events queue here and the engine drains them to the client as it can. A producer that outruns
// a slow reader waits (bounded memory); one whose client went away learns it from send().
class EventSink {
 public:
  explicit EventSink(std::size_t max_pending = 1024 * 1024) : max_pending_(max_pending) {}

  // Queues "data: <json>\n\n"; false once the client has gone or the service is stopping.
  bool send(const nlohmann::json& event);
  // Queues "event: <name>\ndata: <json>\n\n" for clients that tell events apart by name.
  bool send(std::string_view name, const nlohmann::json& data);
  bool open() const;
  // Sleeps up to `duration`, waking early when the client goes away; answers open().
  bool wait_for(std::chrono::milliseconds duration);

  // Engine side. `park` stops polling the connection while nothing is queued, `wake` resumes it;
  // both are called with the sink's lock held, so a wake-up can never be lost.
  void attach(std::function<void()> park, std::function<void()> wake);
  enum class Pull { data, parked, end };
  Pull pull(char* buffer, std::size_t max, std::size_t& written);
  // The client went away or the service stops: the producer is told on its next send.
  void close();
  // The producer returned: the stream ends once everything queued is written.
  void finish();

 private:
  bool queue(const std::string& line);
  void wake_locked();

  std::size_t max_pending_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;
  bool closed_ = false;
  bool finished_ = false;
  bool parked_ = false;
  std::function<void()> park_;
  std::function<void()> wake_;
};

}  // namespace tarnwell
