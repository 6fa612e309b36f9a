/*
 * Parses minisign public key and signature files and verifies a buffer against them with
 * libsodium's Ed25519. Both files are split by lines_of, and each Base64 line is decoded to an
 * exact length by decode_line, which turns malformed input into SignatureError. verify_signature
 * checks in order: matching key id, the main signature over the data (raw or hashed, by tag), then
 * the global signature over the signature bytes and the trusted comment.
 */
#include "shell/update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>

namespace tarnwell::shell {
namespace {

constexpr std::string_view kUntrustedPrefix = "untrusted comment: ";
constexpr std::string_view kTrustedPrefix = "trusted comment: ";
constexpr std::size_t kSignatureBytes = crypto_sign_BYTES;  // 64

void ensure_sodium() {
  // sodium_init returns 1 when already initialised, which passes; only a negative result fails, so
  // calling this before every use is harmless.
  if (sodium_init() < 0) throw SignatureError("libsodium could not be initialised");
}

std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::vector<std::uint8_t> decode_line(std::string_view line, std::size_t expected, const char* what) {
  auto bytes = decode_base64(line);
  // The exact length rejects both truncated and overlong lines, so the fixed offsets used later
  // cannot run past the end.
  if (!bytes || bytes->size() != expected) throw SignatureError(std::string("malformed ") + what);
  return *bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> decode_base64(std::string_view text) {
  ensure_sodium();
  // Each 4 Base64 characters give at most 3 bytes, and the extra 3 cover a final unpadded group;
  // 88 characters get a 69-byte buffer.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Spaces, tabs and line ends are skipped, but the whole text must be consumed; end stopping
  // short means trailing junk and yields nullopt.
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), " \t\r\n", &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

MinisignPublicKey parse_public_key_file(std::string_view file_text) {
  const auto lines = lines_of(file_text);
  if (lines.size() != 2 || !lines[0].starts_with(kUntrustedPrefix)) {
    throw SignatureError("malformed public key: expected a comment line and a key line");
  }
  // 42 bytes: a 2-byte algorithm tag, an 8-byte key id at offset 2 and the 32-byte key at offset
  // 10.
  const auto bytes = decode_line(lines[1], 2 + 8 + 32, "public key");
  if (bytes[0] != 'E' || bytes[1] != 'd') throw SignatureError("unsupported public key algorithm");
  MinisignPublicKey key;
  std::copy_n(bytes.begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes.begin() + 10, 32, key.key.begin());
  return key;
}

void verify_signature(const MinisignPublicKey& key, std::string_view signature_file_text,
                      std::span<const std::uint8_t> data) {
  ensure_sodium();
  const auto lines = lines_of(signature_file_text);
  if (lines.size() != 4 || !lines[0].starts_with(kUntrustedPrefix) || !lines[2].starts_with(kTrustedPrefix)) {
    throw SignatureError("malformed signature file");
  }
  // 74 bytes: tag, 8-byte key id, then the 64-byte signature from offset 10.
  const auto signature = decode_line(lines[1], 2 + 8 + kSignatureBytes, "signature");
  const auto global_signature = decode_line(lines[3], kSignatureBytes, "global signature");

  if (!std::equal(key.key_id.begin(), key.key_id.end(), signature.begin() + 2)) {
    throw SignatureError("the package was signed with another key");
  }
  const std::uint8_t* signature_bytes = signature.data() + 10;

  int verdict = -1;
  if (signature[0] == 'E' && signature[1] == 'd') {
    verdict = crypto_sign_verify_detached(signature_bytes, data.data(), data.size(), key.key.data());
  } else if (signature[0] == 'E' && signature[1] == 'D') {
    // Prehashed form: the data is hashed unkeyed with crypto_generichash to 64 bytes, and the
    // signature covers that digest instead of the data.
    std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    verdict = crypto_sign_verify_detached(signature_bytes, digest.data(), digest.size(), key.key.data());
  } else {
    throw SignatureError("unsupported signature algorithm");
  }
  if (verdict != 0) throw SignatureError("the package signature does not match");

  // The global signature binds the trusted comment to the signature.
  const std::string_view trusted_comment = lines[2].substr(kTrustedPrefix.size());
  // The global signature covers the 64 signature bytes followed by the comment text after its
  // prefix, so editing the comment or pairing it with another signature fails here.
  std::vector<std::uint8_t> signed_comment(signature_bytes, signature_bytes + kSignatureBytes);
  signed_comment.insert(signed_comment.end(), trusted_comment.begin(), trusted_comment.end());
  if (crypto_sign_verify_detached(global_signature.data(), signed_comment.data(), signed_comment.size(),
                                  key.key.data()) != 0) {
    throw SignatureError("the trusted comment signature does not match");
  }
}

}  // namespace tarnwell::shell
