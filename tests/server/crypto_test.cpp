#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "crypto.hpp"
#include "test_support.hpp"

namespace tarnwell {
namespace {

class CryptoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { crypto::initialize(); }
};

TEST_F(CryptoTest, PasswordHashesAreArgon2idAndSalted) {
  std::string first = crypto::hashPassword("secret1");
  std::string second = crypto::hashPassword("secret1");
  EXPECT_TRUE(first.starts_with("$argon2id$"));
  EXPECT_NE(first, second);
  EXPECT_TRUE(crypto::verifyPassword(first, "secret1"));
  EXPECT_FALSE(crypto::verifyPassword(first, "secret2"));
}

TEST_F(CryptoTest, TokensAreRandomAndStoredOnlyAsHashes) {
  std::string token = crypto::randomToken();
  EXPECT_EQ(token.size(), 43u);
  EXPECT_NE(token, crypto::randomToken());
  EXPECT_EQ(crypto::tokenHash(token), crypto::tokenHash(token));
  EXPECT_EQ(crypto::tokenHash(token).size(), 64u);
  EXPECT_EQ(crypto::tokenHash(token).find(token), std::string::npos);
}

TEST_F(CryptoTest, SecretBoxRoundTripAndKeyFile) {
  test::TempDir dir;
  auto keyFile = dir.path() / "server.key";
  auto box = crypto::SecretBox::loadOrCreate(keyFile);
  struct stat info {};
  ASSERT_EQ(::stat(keyFile.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);

  std::string sealed = box.seal("Dify 密钥 app-123");
  EXPECT_EQ(sealed.find("app-123"), std::string::npos);
  EXPECT_NE(sealed, box.seal("Dify 密钥 app-123")) << "fresh nonce each time";
  EXPECT_EQ(box.open(sealed), "Dify 密钥 app-123");
  // The same key file opens it after a restart; a changed byte or another key does not.
  EXPECT_EQ(crypto::SecretBox::loadOrCreate(keyFile).open(sealed), "Dify 密钥 app-123");
  std::string tampered = sealed;
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(box.open(tampered));
  EXPECT_FALSE(crypto::SecretBox::loadOrCreate(dir.path() / "other.key").open(sealed));
  EXPECT_FALSE(box.open("not base64 at all!"));
}

}  // namespace
}  // namespace tarnwell
