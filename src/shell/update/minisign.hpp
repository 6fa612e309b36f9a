// Verification of minisign signatures (legacy "Ed" and prehashed "ED" forms, and the
// global signature over the trusted comment) with libsodium.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell::shell {

class SignatureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// Standard Base64 (whitespace ignored); nullopt when it is not Base64.
std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text);

// The public key from the text of a minisign .pub file (comment line, key line).
MinisignPublicKey parse_public_key_file(std::string_view file_text);

// Checks `data` against the text of a .minisig file; throws SignatureError when it does not hold.
void verify_signature(const MinisignPublicKey& key, std::string_view signature_file_text,
                      std::span<const std::uint8_t> data);

}  // namespace tarnwell::shell
