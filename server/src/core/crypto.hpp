// Password hashing, tokens and the server key's secret box.
#pragma once
#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::crypto {

// Must run once before any other function here.
void initialize();

// argon2id hash in the self-describing "$argon2id$..." form.
std::string hash_password(std::string_view password);
bool verify_password(const std::string& hash, std::string_view password);
// How many of the two above run at once at most (one per core); the rest wait their turn.
unsigned concurrent_hashing_limit();
// Memory one of them holds while it runs.
inline constexpr std::size_t kHashingMemory = 19u * 1024u * 1024u;

// 256 random bits as URL-safe base64 without padding.
std::string random_token();
// BLAKE2b-256 of a token, as hex; tokens are only ever stored in this form.
std::string token_hash(std::string_view token);

std::string to_base64(std::string_view bytes);
std::optional<std::string> from_base64(std::string_view text);

// XChaCha20-Poly1305 under the server key; sealed texts are base64 of nonce and cipher text.
class SecretBox {
 public:
  static constexpr std::size_t kKeySize = 32;
  explicit SecretBox(const std::array<unsigned char, kKeySize>& key) : key_(key) {}
  ~SecretBox();
  SecretBox(const SecretBox&) = default;
  SecretBox& operator=(const SecretBox&) = default;

  // Reads the key file, creating it (mode 0600) with a fresh random key when absent.
  static SecretBox load_or_create(const std::filesystem::path& key_file);

  std::string seal(std::string_view plaintext) const;
  // Nothing when the text was not sealed under this key or was altered.
  std::optional<std::string> open(std::string_view sealed) const;

 private:
  std::array<unsigned char, kKeySize> key_;
};

}  // namespace tarnwell::crypto
