// Builds small in-memory asset tables for lookup tests.
#pragma once

#include <brotli/encode.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "shell/assets.hpp"

namespace tarnwell::shell::testing {

inline std::string brotli(const std::string& bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  std::size_t size = out.size();
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                        reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                        reinterpret_cast<std::uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

// Owns keys and compressed streams; the table entries point into them.
class AssetTable {
 public:
  AssetTable(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [key, bytes] : files) add(key, brotli(bytes), bytes.size());
  }

  void add(std::string key, std::string compressed, std::size_t original_size) {
    const auto& stored_key = keys_.emplace_back(std::move(key));
    const auto& stored = streams_.emplace_back(std::move(compressed));
    entries_.push_back(
        {stored_key, {reinterpret_cast<const unsigned char*>(stored.data()), stored.size()}, original_size});
  }

  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  std::deque<std::string> keys_;  // a deque keeps element addresses stable as it grows
  std::deque<std::string> streams_;
  std::vector<EmbeddedAsset> entries_;
};

}  // namespace tarnwell::shell::testing
