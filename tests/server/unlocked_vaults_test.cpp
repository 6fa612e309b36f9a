/*
 * Tests for UnlockedVaults, which hands out a token for each unlock and gives back a user's vault
 * key for that token until it has been idle for 30 minutes. The clock is the fixture's now_, which
 * the tests move forward by hand, so expiry is checked without sleeping. libsodium is set up once
 * for the suite.
 */
#include "vault/unlocked_vaults.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

namespace tarnwell::vault {
namespace {

using namespace std::chrono_literals;

class UnlockedVaultsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_GE(sodium_init(), 0); }

  std::chrono::steady_clock::time_point now_{};
  // The clock lambda reads now_ on each call, so advancing now_ advances time for vaults_. now_ is
  // declared first, so it is set before vaults_ is built.
  UnlockedVaults vaults_{30min, [this] { return now_; }};
  VaultKey key_ = VaultKey::generate();
};

// Two keys count as equal when an entry sealed under a opens under b with the same row and owner.
bool same_key(const VaultKey& a, const VaultKey& b) {
  return open_entry(b, seal_entry(a, "probe", "1", 1), "1", 1).has_value();
}

TEST_F(UnlockedVaultsTest, TokenGivesBackTheKeyOnlyToItsUser) {
  std::string token = vaults_.unlock(1, key_);
  EXPECT_EQ(token.size(), 43u);  // 256 bits, URL-safe base64

  auto found = vaults_.key_for(token, 1);
  ASSERT_TRUE(found.has_value());
  EXPECT_TRUE(same_key(key_, *found));

  EXPECT_FALSE(vaults_.key_for(token, 2).has_value());
  // Appending a single character to the token is enough to make it unknown.
  EXPECT_FALSE(vaults_.key_for(token + "x", 1).has_value());
  EXPECT_FALSE(vaults_.key_for("", 1).has_value());
  // A refusal for the wrong user does not spend the token.
  EXPECT_TRUE(vaults_.key_for(token, 1).has_value());
}

TEST_F(UnlockedVaultsTest, EveryUnlockHasItsOwnToken) {
  std::set<std::string> tokens;
  for (int i = 0; i < 20; ++i) tokens.insert(vaults_.unlock(1, key_));
  EXPECT_EQ(tokens.size(), 20u);
  for (const auto& token : tokens) EXPECT_TRUE(vaults_.key_for(token, 1).has_value());
}

TEST_F(UnlockedVaultsTest, UseKeepsATokenAliveAndIdlenessEndsIt) {
  std::string token = vaults_.unlock(1, key_);
  now_ += 29min;
  EXPECT_TRUE(vaults_.key_for(token, 1).has_value());
  now_ += 29min;  // 58 minutes after unlocking, 29 after the last use
  EXPECT_TRUE(vaults_.key_for(token, 1).has_value());
  now_ += 30min;
  // Exactly 30 minutes after the last use already counts as expired. The idle limit is not
  // inclusive.
  EXPECT_FALSE(vaults_.key_for(token, 1).has_value());
  now_ += 1s;
  EXPECT_FALSE(vaults_.key_for(token, 1).has_value());
}

TEST_F(UnlockedVaultsTest, ExpiredKeysLeaveMemory) {
  vaults_.unlock(1, key_);
  vaults_.unlock(2, key_);
  now_ += 20min;
  std::string fresh = vaults_.unlock(3, key_);
  EXPECT_EQ(vaults_.size(), 3u);
  now_ += 10min;
  // At 30 minutes, users 1 and 2 have been idle for the full timeout and are gone from the count.
  // User 3, unlocked at 20 minutes, has been idle for only 10 and remains.
  EXPECT_EQ(vaults_.size(), 1u);
  EXPECT_TRUE(vaults_.key_for(fresh, 3).has_value());
}

TEST_F(UnlockedVaultsTest, ForgettingAUserEndsAllOfItsTokensOnly) {
  std::string first = vaults_.unlock(1, key_);
  std::string second = vaults_.unlock(1, key_);
  std::string other = vaults_.unlock(2, key_);
  vaults_.forget_user(1);
  EXPECT_FALSE(vaults_.key_for(first, 1).has_value());
  EXPECT_FALSE(vaults_.key_for(second, 1).has_value());
  EXPECT_TRUE(vaults_.key_for(other, 2).has_value());
  // A later unlock works again.
  EXPECT_TRUE(vaults_.key_for(vaults_.unlock(1, key_), 1).has_value());
}

}  // namespace
}  // namespace tarnwell::vault
