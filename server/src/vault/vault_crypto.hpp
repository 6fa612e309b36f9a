// Vault cryptography: second-password hashes, the per-user vault key, its wrapping and sealed entries.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell::vault {

// argon2id work per derivation; an unlock runs two (the hash check and the wrapping key).
struct KdfCost {
  unsigned long long ops_limit;
  std::size_t mem_limit;
};
inline constexpr KdfCost kDefaultKdfCost{3, 32u * 1024u * 1024u};

// A 256-bit vault key that wipes its bytes when it goes away.
class VaultKey {
 public:
  static constexpr std::size_t kSize = 32;
  static VaultKey generate();
  VaultKey(const VaultKey& other) = default;
  VaultKey& operator=(const VaultKey& other) = default;
  ~VaultKey();
  const unsigned char* data() const { return bytes_.data(); }

 private:
  VaultKey() = default;
  friend std::optional<VaultKey> unwrap_vault_key(std::string_view, std::string_view, std::int64_t);
  std::array<unsigned char, kSize> bytes_{};
};

// The second password as a self-describing "$argon2id$..." hash.
std::string hash_second_password(std::string_view password, KdfCost cost);
bool verify_second_password(const std::string& hash, std::string_view password);

// The vault key sealed under a key derived from the second password, bound to its owner.
// The text carries its own cost and salt, so a later change of the default cost keeps old
// wrappings readable.
std::string wrap_vault_key(const VaultKey& key, std::string_view password, std::int64_t owner_id, KdfCost cost);
// Nothing for a wrong password, another owner, or an altered or malformed text.
std::optional<VaultKey> unwrap_vault_key(std::string_view wrapped, std::string_view password, std::int64_t owner_id);

// An entry's plaintext sealed with its id and owner as authenticated data (base64 text).
std::string seal_entry(const VaultKey& key, std::string_view plaintext, std::string_view entry_id,
                       std::int64_t owner_id);
// Nothing when the text was sealed for another row or owner, under another key, or altered.
std::optional<std::string> open_entry(const VaultKey& key, std::string_view sealed, std::string_view entry_id,
                                      std::int64_t owner_id);

}  // namespace tarnwell::vault
