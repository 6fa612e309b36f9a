// Password hashing, tokens and the server key's secret box.
#pragma once
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::crypto {

// Must run once before any other function here.
void initialize();

// argon2id hash in the self-describing "$argon2id$..." form.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& hash, std::string_view password);

// 256 random bits as URL-safe base64 without padding.
std::string randomToken();
// BLAKE2b-256 of a token, as hex; tokens are only ever stored in this form.
std::string tokenHash(std::string_view token);

std::string toBase64(std::string_view bytes);
std::optional<std::string> fromBase64(std::string_view text);

// XChaCha20-Poly1305 under the server key; sealed texts are base64 of nonce and cipher text.
class SecretBox {
 public:
  static constexpr std::size_t kKeySize = 32;
  explicit SecretBox(const std::array<unsigned char, kKeySize>& key) : key_(key) {}
  ~SecretBox();
  SecretBox(const SecretBox&) = default;
  SecretBox& operator=(const SecretBox&) = default;

  // Reads the key file, creating it (mode 0600) with a fresh random key when absent.
  static SecretBox loadOrCreate(const std::filesystem::path& keyFile);

  std::string seal(std::string_view plaintext) const;
  // Nothing when the text was not sealed under this key or was altered.
  std::optional<std::string> open(std::string_view sealed) const;

 private:
  std::array<unsigned char, kKeySize> key_;
};

}  // namespace tarnwell::crypto
