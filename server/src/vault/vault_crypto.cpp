/*
 * Implements the vault's libsodium cryptography: argon2id hashes of the second password, a random
 * 32-byte vault key, the wrapping of that key under a password-derived key, and sealed entries.
 * Wrapping and entries both go through seal and open. These put a random XChaCha20-Poly1305 nonce
 * ahead of the cipher text and base64 the whole, under associated data that names the purpose and
 * the owner, plus the id for entries. A wrapping is the text "v1$ops$mem$salt$sealed".
 * unwrap_vault_key splits it, rederives the key from the stored cost and salt, and opens it.
 */
#include "vault_crypto.hpp"

#include <sodium.h>

#include <algorithm>
#include <charconv>
#include <stdexcept>
#include <string>
#include <vector>

namespace tarnwell::vault {

namespace {

// Tag of the wrapping format; unwrap_vault_key refuses any other first field.
constexpr std::string_view kWrapVersion = "v1";
// libsodium sizes: a 24-byte nonce, a 16-byte authentication tag and a 16-byte argon2 salt.
constexpr std::size_t kNonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
constexpr std::size_t kTagSize = crypto_aead_xchacha20poly1305_ietf_ABYTES;
constexpr std::size_t kSaltSize = crypto_pwhash_SALTBYTES;

const unsigned char* bytes_of(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

std::string to_base64(std::string_view bytes) {
  // ENCODED_LEN counts a terminating NUL, so 3 input bytes give 5: four characters plus the NUL
  // that the resize below cuts off.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes_of(bytes), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  // Decoded bytes never outnumber the text's characters, so this buffer always suffices, and
  // length reports how many were written. With no characters to ignore, whitespace or a character
  // outside the standard alphabet makes decoding fail.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// Domain-separated associated data, so an entry text can never pass for a wrapped key.
std::string entry_ad(std::string_view entry_id, std::int64_t owner_id) {
  // Owner 7 and entry "12" give "tarnwell-vault-entry\n7\n12", and its prefix differs from the one
  // key_ad uses.
  return "tarnwell-vault-entry\n" + std::to_string(owner_id) + "\n" + std::string(entry_id);
}

std::string key_ad(std::int64_t owner_id) { return "tarnwell-vault-key\n" + std::to_string(owner_id); }

// Base64 of nonce and cipher text.
std::string seal(const unsigned char* key, std::string_view plaintext, std::string_view ad) {
  // Layout is the nonce, then the cipher text, which is the plaintext plus the tag; a 10-byte
  // plaintext gives 24 + 10 + 16 = 50 bytes before base64.
  std::string out(kNonceSize + plaintext.size() + kTagSize, '\0');
  auto* buffer = reinterpret_cast<unsigned char*>(out.data());
  // A fresh random nonce per call, so sealing the same text twice gives different output.
  randombytes_buf(buffer, kNonceSize);
  unsigned long long cipher_length = 0;
  // The nonce at the front of the buffer is also passed as the public nonce, and the cipher text
  // is written right after it.
  crypto_aead_xchacha20poly1305_ietf_encrypt(buffer + kNonceSize, &cipher_length, bytes_of(plaintext), plaintext.size(),
                                             bytes_of(ad), ad.size(), nullptr, buffer, key);
  return to_base64(out);
}

std::optional<std::string> open(const unsigned char* key, std::string_view sealed, std::string_view ad) {
  auto raw = from_base64(sealed);
  // A text shorter than nonce plus tag cannot hold even an empty plaintext, so it is refused
  // before decrypting.
  if (!raw || raw->size() < kNonceSize + kTagSize) return std::nullopt;
  const unsigned char* data = bytes_of(*raw);
  std::string plain(raw->size() - kNonceSize - kTagSize, '\0');
  unsigned long long plain_length = 0;
  // Fails, giving nullopt, when the key, the associated data or any byte of the nonce or cipher
  // text differs from what was sealed.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plain_length, nullptr,
                                                 data + kNonceSize, raw->size() - kNonceSize, bytes_of(ad), ad.size(),
                                                 data, key) != 0) {
    return std::nullopt;
  }
  plain.resize(plain_length);
  return plain;
}

// Wipes the derived key however the caller leaves.
struct WrappingKey {
  std::array<unsigned char, crypto_aead_xchacha20poly1305_ietf_KEYBYTES> bytes{};
  ~WrappingKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

// Only the salt's pointer is passed, so the salt must hold exactly kSaltSize bytes; false when
// argon2id fails, for example when it cannot get the memory.
bool derive(WrappingKey& out, std::string_view password, std::string_view salt, KdfCost cost) {
  return crypto_pwhash(out.bytes.data(), out.bytes.size(), password.data(), password.size(), bytes_of(salt),
                       cost.ops_limit, cost.mem_limit, crypto_pwhash_ALG_ARGON2ID13) == 0;
}

// Keeps empty fields: "a$$b" gives three parts and an empty text gives one, so a count check
// catches stray or missing separators.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

template <typename Number>
std::optional<Number> parse_number(std::string_view text) {
  Number value{};
  // The whole text must be consumed: "12x", an empty text and a value out of Number's range all
  // give nullopt.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Refuses costs outside what argon2id accepts, so a damaged row fails cleanly.
std::optional<KdfCost> parse_cost(std::string_view ops, std::string_view mem) {
  auto ops_limit = parse_number<unsigned long long>(ops);
  auto mem_limit = parse_number<std::size_t>(mem);
  if (!ops_limit || !mem_limit) return std::nullopt;
  if (*ops_limit < crypto_pwhash_OPSLIMIT_MIN || *ops_limit > crypto_pwhash_OPSLIMIT_MAX) return std::nullopt;
  if (*mem_limit < crypto_pwhash_MEMLIMIT_MIN || *mem_limit > crypto_pwhash_MEMLIMIT_MAX) return std::nullopt;
  return KdfCost{*ops_limit, *mem_limit};
}

}  // namespace

// Default construction zeroes bytes_, then all 32 are filled from libsodium's random source.
VaultKey VaultKey::generate() {
  VaultKey key;
  randombytes_buf(key.bytes_.data(), key.bytes_.size());
  return key;
}

VaultKey::~VaultKey() { sodium_memzero(bytes_.data(), bytes_.size()); }

// The output string carries the algorithm, the cost and a random salt, so verification needs
// nothing else. A failure is reported as lack of memory.
std::string hash_second_password(std::string_view password, KdfCost cost) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), cost.ops_limit, cost.mem_limit,
                            crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error("out of memory while hashing a second password");
  }
  return out;
}

bool verify_second_password(const std::string& hash, std::string_view password) {
  // Cost and salt are read from the stored hash; a malformed hash or a wrong password gives false.
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string wrap_vault_key(const VaultKey& key, std::string_view password, std::int64_t owner_id, KdfCost cost) {
  // A fresh salt per wrap, so rewrapping the same key under the same password yields a different
  // text.
  std::string salt(kSaltSize, '\0');
  randombytes_buf(salt.data(), salt.size());
  WrappingKey wrapping;
  if (!derive(wrapping, password, salt, cost)) throw std::runtime_error("out of memory while deriving a vault key");
  // The associated data binds the sealed key to its owner. Cost and salt lie outside the seal, but
  // altering either changes the derived key, so the open fails.
  std::string sealed =
      seal(wrapping.bytes.data(), std::string_view(reinterpret_cast<const char*>(key.data()), VaultKey::kSize),
           key_ad(owner_id));
  // Cost {3, 33554432} gives "v1$3$33554432$" + a 24-character salt + "$" + 96 characters of
  // sealed key. Base64 never contains '$', so split recovers exactly five fields.
  return std::string(kWrapVersion) + "$" + std::to_string(cost.ops_limit) + "$" + std::to_string(cost.mem_limit) + "$" +
         to_base64(salt) + "$" + sealed;
}

std::optional<VaultKey> unwrap_vault_key(std::string_view wrapped, std::string_view password, std::int64_t owner_id) {
  auto parts = split(wrapped, '$');
  // A stray or missing '$' changes the field count.
  if (parts.size() != 5 || parts[0] != kWrapVersion) return std::nullopt;
  auto cost = parse_cost(parts[1], parts[2]);
  auto salt = from_base64(parts[3]);
  // The length check matters because derive reads exactly kSaltSize bytes from the salt.
  if (!cost || !salt || salt->size() != kSaltSize) return std::nullopt;
  WrappingKey wrapping;
  // The cost has already been bounded by parse_cost. A failed derivation becomes nullopt here, not
  // the exception that wrap throws.
  if (!derive(wrapping, password, *salt, *cost)) return std::nullopt;
  auto plain = open(wrapping.bytes.data(), parts[4], key_ad(owner_id));
  if (!plain) return std::nullopt;
  std::optional<VaultKey> key;
  // An opened plaintext of any other length gives nullopt. The decrypted copy is wiped either way.
  if (plain->size() == VaultKey::kSize) {
    key = VaultKey();
    std::copy(plain->begin(), plain->end(), key->bytes_.begin());
  }
  sodium_memzero(plain->data(), plain->size());
  return key;
}

std::string seal_entry(const VaultKey& key, std::string_view plaintext, std::string_view entry_id,
                       std::int64_t owner_id) {
  return seal(key.data(), plaintext, entry_ad(entry_id, owner_id));
}

std::optional<std::string> open_entry(const VaultKey& key, std::string_view sealed, std::string_view entry_id,
                                      std::int64_t owner_id) {
  return open(key.data(), sealed, entry_ad(entry_id, owner_id));
}

}  // namespace tarnwell::vault
