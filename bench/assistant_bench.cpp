// The assistant's streaming figures:
// 1. Built-in provider: time to the first "delta" and to "done" for typical requests, with the
//    service's 40 ms pacing between deltas and without it (the rules' own cost).
// 2. Dify relay: a fake Dify writes 200 answer pieces 5 ms apart; the time from each write to the
//    relay handing out our "delta" event, beside the same stream read by plain libcurl (reference).
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "assistant/chat_turn.hpp"
#include "assistant/dify_client.hpp"
#include "fake_dify.hpp"

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kPieces = 200;

tarnwell::testing::FakeDifyScript script() {
  tarnwell::testing::FakeDifyScript result;
  for (int i = 0; i < kPieces; ++i) {
    nlohmann::json event = {{"event", "message"}, {"conversation_id", "c"}, {"answer", "片段" + std::to_string(i)}};
    result.steps.push_back({5ms, tarnwell::testing::dify_event(event.dump())});
  }
  result.steps.push_back({0ms, tarnwell::testing::dify_event(R"({"event":"message_end"})")});
  return result;
}

// Sorts its own copy of the samples, then prints the mean, the median and the 99th percentile.
// With 200 samples, p50 is sorted element 100 and p99 is element 198 (200 * 99 / 100).
void print(const char* name, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  double sum = 0;
  for (double m : micros) sum += m;
  std::printf("%-28s events %4zu  mean %7.1f us  p50 %7.1f us  p99 %7.1f us\n", name, micros.size(),
              sum / micros.size(), micros[micros.size() / 2], micros[micros.size() * 99 / 100]);
}

// Pairs the i-th write with the i-th arrival, so each figure assumes one received event per
// written piece. Only the shorter list's length is used, and surplus entries on the longer side
// are dropped.
std::vector<double> since_sent(const std::vector<Clock::time_point>& sent, const std::vector<Clock::time_point>& got) {
  std::vector<double> micros;
  for (std::size_t i = 0; i < std::min(sent.size(), got.size()); ++i) {
    micros.push_back(std::chrono::duration<double, std::micro>(got[i] - sent[i]).count());
  }
  return micros;
}

// Reference: each chunk as libcurl hands it over (one piece per chunk at this pacing).
std::vector<Clock::time_point> plain_read(const std::string& url) {
  std::vector<Clock::time_point> got;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Setting POSTFIELDS makes libcurl send a POST with the body "{}", matching the chat-messages
  // endpoint the fake service serves.
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
  // The write callback receives this vector as its user pointer and stores one timestamp per
  // delivered chunk, discarding the bytes.
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &got);
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char*, std::size_t size, std::size_t count, void* user) {
        static_cast<std::vector<Clock::time_point>*>(user)->push_back(Clock::now());
        // Returning the full byte count tells libcurl the chunk was consumed; any other value
        // makes it abort the transfer.
        return size * count;
      });
  // Blocks until the fake service ends the stream, so every timestamp is recorded before the
  // vector is returned.
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return got;
}

double ms_since(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// pause is handed to run_chat_turn as the spacing between deltas; the 0 ms run shows the rules'
// own cost without the service's pacing.
void built_in_provider(std::chrono::milliseconds pause) {
  const char* inputs[] = {"明天下午三点前把官网改版的首页设计稿发给客户，紧急",
                          "帮我创建两个待办：明天上午10点前提交周报；后天下午3点联系供应商确认报价",
                          "新建项目 官网改版，预算 5 万，下周一开始，12月31日前上线", "生成今天的日报",
                          "帮我看看全部项目的当前进度"};
  for (const char* input : inputs) {
    tarnwell::assistant::ChatTurn turn{.text = input,
                                       .context = {},
                                       .conversation_id = "c",
                                       .now = tarnwell::assistant::system_now(),
                                       .dify = std::nullopt};
    auto start = Clock::now();
    // first and done keep their default value if no delta or no done event arrives, and the
    // printed time is then measured from the clock's epoch instead.
    Clock::time_point first{}, done{};
    int deltas = 0;
    tarnwell::assistant::run_chat_turn(
        turn,
        [&](const tarnwell::assistant::WireEvent& event) {
          // The post-increment compares the count before this event, so only the first delta
          // stamps first while every delta is counted.
          if (event.name == "delta" && deltas++ == 0) first = Clock::now();
          if (event.name == "done") done = Clock::now();
          return true;
        },
        pause);
    std::printf("pause %3lld ms  first delta %8.3f ms  done %8.3f ms  deltas %d  %s\n",
                static_cast<long long>(pause.count()), ms_since(start, first), ms_since(start, done), deltas, input);
  }
}

}  // namespace

int main() {
  // Must run before the curl_easy_init inside plain_read.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  built_in_provider(std::chrono::milliseconds(0));
  built_in_provider(std::chrono::milliseconds(40));
  // The reference and the relay each get their own FakeDify built from the same script, so both
  // read a fresh stream and keep separate sent_at records.
  tarnwell::testing::FakeDify reference_dify(script());
  auto plain = plain_read(reference_dify.base_url() + "/v1/chat-messages");
  print("plain libcurl (reference)", since_sent(reference_dify.sent_at(), plain));

  tarnwell::testing::FakeDify dify(script());
  std::vector<Clock::time_point> deltas;
  // An empty conversation_id starts a new conversation on the fake service; the 5000 ms timeout
  // bounds a stream of about 200 × 5 ms.
  tarnwell::assistant::relay_dify_chat({.api_base_url = dify.base_url(),
                                        .api_key = "k",
                                        .query = "q",
                                        .conversation_id = "",
                                        .user = "u",
                                        .timeout_ms = 5000},
                                       [&](const tarnwell::assistant::WireEvent& event) {
                                         // Only delta events are stamped; the relay's other events
                                         // pass without being timed.
                                         if (event.name == "delta") deltas.push_back(Clock::now());
                                         return true;
                                       });
  print("relay to our delta events", since_sent(dify.sent_at(), deltas));
  return 0;
}
