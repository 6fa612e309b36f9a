// The bridge's own costs: one invocation from page message to the script that answers it,
// an event fanned out to listeners, and checking an update package's signature.
#include <benchmark/benchmark.h>

#include "../tests/host/fake_platform.hpp"
#include "../tests/host/minisign_fixture.hpp"
#include "shell/bridge.hpp"
#include "shell/commands/events.hpp"
#include "shell/update/minisign.hpp"

namespace {

using namespace tarnwell::shell;
using Json = nlohmann::json;

void BM_InvokeRoundTrip(benchmark::State& state) {
  testing::FakePlatform platform;
  Bridge bridge(platform, default_grant());
  // The command only returns a fixed JSON string, so the loop measures the bridge's parsing,
  // dispatch and reply rather than any command work.
  bridge.add_command("plugin:app|version", [](const Invocation&) { return Json("0.1.8"); });
  // Built once outside the loop by the fake platform's helper; every iteration replays the same
  // message with invocation id 1.
  const std::string message =
      testing::page_message(platform, {{"id", 1}, {"cmd", "plugin:app|version"}, {"args", Json::object()}});
  for (auto _ : state) {
    platform.on_message("main", message);
    // Clearing the fake platform's outgoing record keeps it from growing across all iterations.
    platform.sent.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokeRoundTrip);

void BM_EmitToListeners(benchmark::State& state) {
  testing::FakePlatform platform;
  platform.labels = {"main", "task-reminder-popup"};
  Bridge bridge(platform, default_grant());
  // Odd i go to "main" and even i to "task-reminder-popup", with i as the listener id. With
  // Arg(64), 32 listeners sit on the window the emit targets.
  for (int i = 0; i < state.range(0); ++i) {
    bridge.listeners().add(i % 2 ? "main" : "task-reminder-popup", "task-reminder:popup-sync", EventTarget::any(), i);
  }
  const Json payload = Json::array({{{"reminderKey", "t:day"}, {"title", "写周报"}}});
  for (auto _ : state) {
    bridge.emit(EventTarget::window("task-reminder-popup"), "task-reminder:popup-sync", payload);
    platform.sent.clear();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EmitToListeners)->Arg(2)->Arg(64);

void BM_VerifyPackage(benchmark::State& state) {
  const testing::TestKey key;
  // range(0) is in MiB: 16 << 20 gives 16,777,216 bytes, all set to 0x5a.
  const std::vector<std::uint8_t> package(static_cast<std::size_t>(state.range(0)) << 20, 0x5a);
  const bool prehashed = state.range(1) == 1;
  const std::string signature = key.sign(package, {.prehashed = prehashed});
  const MinisignPublicKey public_key = parse_public_key_file(key.public_key_file());
  // Signing and key parsing stay outside the loop, so only verify_signature is timed; the two Args
  // pairs compare prehashed and legacy signatures over the same package.
  for (auto _ : state) verify_signature(public_key, signature, package);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(package.size()));
  state.SetLabel(prehashed ? "prehashed (ED)" : "legacy (Ed)");
}
BENCHMARK(BM_VerifyPackage)->Args({16, 1})->Args({16, 0})->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
