// Time per request of the embedded-asset lookup (what the custom scheme handler runs for
// every request of the web view), and the size of the embedded table.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "shell/assets.hpp"

namespace {

using tarnwell::shell::AssetStore;
using tarnwell::shell::embedded_assets;
using tarnwell::shell::EmbeddedAsset;

// Chooses the .js entry with the largest original_size on the first call. The function-local
// static keeps the pointer for every later call, including the three in print_table_size.
const EmbeddedAsset& largest_script() {
  static const EmbeddedAsset* const largest = [] {
    const EmbeddedAsset* best = nullptr;
    for (const auto& asset : embedded_assets()) {
      if (asset.key.ends_with(".js") && (!best || asset.original_size > best->original_size)) best = &asset;
    }
    return best;
  }();
  return *largest;
}

// The store is built from the embedded table before the loop, so only respond is timed. bytes
// keeps the size of the last body, which is the same every iteration for a fixed path.
void respond(benchmark::State& state, const std::string& path) {
  const AssetStore store(embedded_assets());
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto answer = store.respond(path);
    bytes = answer.body.size();
    // Keeps the compiler from discarding the unused answer and with it the lookup being measured.
    benchmark::DoNotOptimize(answer);
  }
  // Throughput is iterations times the one body size, e.g. 1,000 iterations of a 20,000-byte body
  // give 20,000,000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_IndexDocument(benchmark::State& state) { respond(state, "/"); }
// A route path rather than a file name; the body_bytes counter shows how large the answer for such
// a path is.
void BM_Route(benchmark::State& state) { respond(state, "/projects/42"); }
void BM_LargestScript(benchmark::State& state) { respond(state, std::string(largest_script().key)); }

BENCHMARK(BM_IndexDocument);
BENCHMARK(BM_Route);
BENCHMARK(BM_LargestScript);

void print_table_size() {
  std::size_t compressed = 0;
  std::size_t original = 0;
  for (const auto& asset : embedded_assets()) {
    compressed += asset.compressed.size();
    original += asset.original_size;
  }
  // When the table's original sizes sum to zero, the percentage prints as 0.0 instead of dividing
  // by zero.
  std::printf("embedded assets: %zu entries, %zu bytes compressed, %zu bytes uncompressed (%.1f%%)\n",
              embedded_assets().size(), compressed, original, original ? 100.0 * compressed / original : 0.0);
  // The key is printed with an explicit length through %.*s, since its characters are not assumed
  // to end in a null.
  std::printf("largest script: %.*s (%zu bytes)\n", static_cast<int>(largest_script().key.size()),
              largest_script().key.data(), largest_script().original_size);
}

}  // namespace

int main(int argc, char** argv) {
  print_table_size();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
