/*
 * Tests for the vault's cryptography. The second password is stored as a salted argon2id hash. The
 * vault key is wrapped under a password and bound to its owner's id. Entries are sealed under the
 * vault key and bound to both their row id and their owner. Each function must refuse a wrong
 * password, owner or row, and any damaged or tampered text. The tests use the cheapest argon2id
 * cost so that they run fast.
 */
#include "vault/vault_crypto.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <string>
#include <vector>

namespace tarnwell::vault {
namespace {

// The cheapest cost argon2id accepts keeps these tests fast; the cost itself is not under test.
constexpr KdfCost kCheap{crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};

class VaultCryptoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }
};

// Two keys are the same when what one seals the other opens.
bool same_key(const VaultKey& a, const VaultKey& b) {
  return open_entry(b, seal_entry(a, "probe", "1", 7), "1", 7).has_value();
}

// The character always changes: an 'A' becomes 'B' and anything else becomes 'A'. The position
// must be inside the string.
std::string flip_char(std::string text, std::size_t at) {
  text[at] = text[at] == 'A' ? 'B' : 'A';
  return text;
}

TEST_F(VaultCryptoTest, SecondPasswordHashIsSaltedArgon2id) {
  std::string first = hash_second_password("vault-secret", kCheap);
  EXPECT_TRUE(first.starts_with("$argon2id$"));
  // A second hash of the same password differs because each hash gets a new salt.
  EXPECT_NE(first, hash_second_password("vault-secret", kCheap));
  EXPECT_TRUE(verify_second_password(first, "vault-secret"));
  // A trailing space is enough to make the password wrong.
  EXPECT_FALSE(verify_second_password(first, "vault-secret "));
  EXPECT_FALSE(verify_second_password(first, ""));
  EXPECT_FALSE(verify_second_password("not a hash", "vault-secret"));
}

TEST_F(VaultCryptoTest, WrappedKeyOpensOnlyWithItsPasswordAndOwner) {
  VaultKey key = VaultKey::generate();
  std::string wrapped = wrap_vault_key(key, "二级密码-123", 7, kCheap);
  EXPECT_EQ(wrapped.find("二级密码"), std::string::npos);

  auto unwrapped = unwrap_vault_key(wrapped, "二级密码-123", 7);
  ASSERT_TRUE(unwrapped.has_value());
  EXPECT_TRUE(same_key(key, *unwrapped));
  EXPECT_FALSE(same_key(key, VaultKey::generate()));

  EXPECT_FALSE(unwrap_vault_key(wrapped, "二级密码-124", 7).has_value());
  // The same password under owner 8 fails, so the owner id is bound into the wrapping.
  EXPECT_FALSE(unwrap_vault_key(wrapped, "二级密码-123", 8).has_value());
}

TEST_F(VaultCryptoTest, RewrappingKeepsTheKeyAndRetiresTheOldPassword) {
  VaultKey key = VaultKey::generate();
  std::string old_wrap = wrap_vault_key(key, "old-password", 3, kCheap);
  // An entry sealed before the rewrap must still open under the key recovered from the new
  // wrapping.
  std::string sealed = seal_entry(key, "entry", "42", 3);

  auto opened = unwrap_vault_key(old_wrap, "old-password", 3);
  ASSERT_TRUE(opened.has_value());
  std::string new_wrap = wrap_vault_key(*opened, "new-password", 3, kCheap);

  EXPECT_FALSE(unwrap_vault_key(new_wrap, "old-password", 3).has_value());
  auto reopened = unwrap_vault_key(new_wrap, "new-password", 3);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(open_entry(*reopened, sealed, "42", 3), "entry");
}

TEST_F(VaultCryptoTest, DamagedWrappingsAreRefused) {
  VaultKey key = VaultKey::generate();
  std::string wrapped = wrap_vault_key(key, "password", 1, kCheap);
  // The wrapping is '$'-separated, with its last two fields starting at sealed_at and salt_at. The
  // second search starts at sealed_at - 2, which skips the '$' just before the last field. The
  // damaged cases alter the version, one byte of each of those two fields, the length and the
  // numeric header fields, and add an extra field.
  std::size_t sealed_at = wrapped.rfind('$') + 1;
  std::size_t salt_at = wrapped.rfind('$', sealed_at - 2) + 1;
  const std::vector<std::string> damaged = {
      "",
      "v1",
      "v2" + wrapped.substr(2),
      flip_char(wrapped, sealed_at + 5),
      flip_char(wrapped, salt_at + 2),
      wrapped.substr(0, wrapped.size() - 4),
      "v1$0$8192$" + wrapped.substr(salt_at),
      "v1$1$99999999999999999999999$" + wrapped.substr(salt_at),
      "v1$x$8192$" + wrapped.substr(salt_at),
      wrapped + "$extra",
  };
  for (const auto& text : damaged) {
    EXPECT_FALSE(unwrap_vault_key(text, "password", 1).has_value()) << text;
  }
}

TEST_F(VaultCryptoTest, EntriesOpenOnlyInTheirOwnRowUnderTheirOwnersKey) {
  VaultKey key = VaultKey::generate();
  const std::string plaintext = R"({"password":"hunter2 ","note":"备注"})";
  std::string sealed = seal_entry(key, plaintext, "12", 5);
  EXPECT_EQ(sealed.find("hunter2"), std::string::npos);
  EXPECT_NE(sealed, seal_entry(key, plaintext, "12", 5));  // fresh nonce each time
  EXPECT_EQ(open_entry(key, sealed, "12", 5), plaintext);
  // An empty plaintext round-trips as an empty string, not as a failure.
  EXPECT_EQ(open_entry(key, seal_entry(key, "", "12", 5), "12", 5), "");

  // A cipher text moved to another row, another owner, or opened under another key.
  EXPECT_FALSE(open_entry(key, sealed, "13", 5).has_value());
  EXPECT_FALSE(open_entry(key, sealed, "1", 25).has_value());  // "5\n12" vs "25\n1" must not collide
  EXPECT_FALSE(open_entry(key, sealed, "12", 6).has_value());
  // A key that was never used to seal this entry cannot open it.
  EXPECT_FALSE(open_entry(VaultKey::generate(), sealed, "12", 5).has_value());
}

TEST_F(VaultCryptoTest, TamperedEntriesAreRefused) {
  VaultKey key = VaultKey::generate();
  std::string sealed = seal_entry(key, "a secret worth keeping", "9", 2);
  const std::vector<std::string> tampered = {
      flip_char(sealed, 3),                  // nonce
      flip_char(sealed, sealed.size() / 2),  // cipher text
      flip_char(sealed, sealed.size() - 3),  // tag
      sealed.substr(0, sealed.size() - 8),   // truncated
      sealed.substr(0, 20),                  // shorter than nonce and tag
      "not base64 at all!",
      "",
  };
  // Every tampered or malformed form must yield no plaintext rather than throw or return garbage.
  for (const auto& text : tampered) {
    EXPECT_FALSE(open_entry(key, text, "9", 2).has_value()) << text;
  }
}

}  // namespace
}  // namespace tarnwell::vault
