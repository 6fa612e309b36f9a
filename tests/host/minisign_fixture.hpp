// Throw-away minisign keys and signatures made with libsodium, in minisign's file formats.
#pragma once

#include <sodium.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarnwell::shell::testing {

// sodium_base64_encoded_len counts the terminating NUL that sodium_bin2base64 writes, so the
// string is sized with room for it and trimmed afterwards.
inline std::string base64(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.pop_back();  // the terminating NUL
  return out;
}

inline std::string base64(std::string_view text) {
  return base64(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// prehashed picks the signature form: true signs a BLAKE2b digest of the data and tags the line
// "ED", false signs the data itself and tags it "Ed". trusted_comment is covered by the global
// signature.
struct SignOptions {
  bool prehashed = true;
  std::string trusted_comment = "timestamp:1700000000\tfile:tarnwell";
};

class TestKey {
 public:
  // sodium_init must succeed before the other libsodium calls. Each TestKey gets a fresh key pair
  // and 8 random key-id bytes, so two keys almost surely differ in id.
  TestKey() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium");
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The text of the .pub file.
  std::string public_key_file() const {
    // The decoded key line is 2 algorithm bytes, the 8-byte key id and the 32-byte public key: 42
    // bytes, or 56 base64 characters.
    std::vector<std::uint8_t> line = {'E', 'd'};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), public_key_.begin(), public_key_.end());
    return "untrusted comment: minisign public key\n" + base64(line) + "\n";
  }

  // The text of a .minisig file for `data`.
  std::string sign(std::span<const std::uint8_t> data, const SignOptions& options = {}) const {
    std::array<std::uint8_t, crypto_sign_BYTES> signature{};
    if (options.prehashed) {
      std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
      crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
      crypto_sign_detached(signature.data(), nullptr, digest.data(), digest.size(), secret_key_.data());
    } else {
      crypto_sign_detached(signature.data(), nullptr, data.data(), data.size(), secret_key_.data());
    }
    // The signature line is 2 algorithm bytes, the key id and the 64-byte signature, 74 bytes in
    // all, and it names the form that was signed.
    std::vector<std::uint8_t> line = {'E', options.prehashed ? std::uint8_t('D') : std::uint8_t('d')};
    line.insert(line.end(), key_id_.begin(), key_id_.end());
    line.insert(line.end(), signature.begin(), signature.end());

    // The global signature covers the signature bytes followed by the trusted comment, so editing
    // either line invalidates it.
    std::vector<std::uint8_t> global_message(signature.begin(), signature.end());
    global_message.insert(global_message.end(), options.trusted_comment.begin(), options.trusted_comment.end());
    std::array<std::uint8_t, crypto_sign_BYTES> global{};
    crypto_sign_detached(global.data(), nullptr, global_message.data(), global_message.size(), secret_key_.data());

    // Four lines in this order: untrusted comment, signature, trusted comment, global signature.
    // The tests split and index them in exactly this order.
    return "untrusted comment: signature from minisign secret key\n" + base64(line) +
           "\ntrusted comment: " + options.trusted_comment + "\n" + base64(global) + "\n";
  }

 private:
  std::array<std::uint8_t, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<std::uint8_t, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<std::uint8_t, 8> key_id_{};
};

}  // namespace tarnwell::shell::testing
