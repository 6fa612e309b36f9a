#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <latch>
#include <optional>
#include <thread>
#include <vector>

#include "core/crypto.hpp"
#include "test_support.hpp"

namespace tarnwell {
namespace {

class CryptoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { crypto::initialize(); }
};

TEST_F(CryptoTest, PasswordHashesAreArgon2idAndSalted) {
  std::string first = crypto::hash_password("secret1");
  std::string second = crypto::hash_password("secret1");
  EXPECT_TRUE(first.starts_with("$argon2id$"));
  EXPECT_NE(first, second);
  EXPECT_TRUE(crypto::verify_password(first, "secret1"));
  EXPECT_FALSE(crypto::verify_password(first, "secret2"));
}

// Peak resident memory of this process since the last reset, in bytes.
std::size_t peak_resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmHWM:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

std::size_t resident_bytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stoul(line.substr(6)) * 1024;
  return 0;
}

// Every argon2 run maps its own memory and releases it when done, so the peak resident memory of
// a burst shows how many ran at once: never more than the limit, however many arrive together.
TEST_F(CryptoTest, NoMorePasswordChecksRunAtOnceThanTheLimit) {
  std::string hash = crypto::hash_password("secret1");
  const unsigned burst = 4 * crypto::concurrent_hashing_limit() + 2;
  std::latch arrived(burst), start(1);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < burst; ++i) {
    threads.emplace_back([&] {
      arrived.count_down();
      start.wait();
      EXPECT_FALSE(crypto::verify_password(hash, "wrong password"));
    });
  }
  arrived.wait();
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from the present
  std::size_t before = resident_bytes();
  start.count_down();
  for (auto& thread : threads) thread.join();
  std::size_t grown = peak_resident_bytes() - before;
  // One run's worth of slack for the allocator and the threads' own pages.
  EXPECT_LT(grown, (crypto::concurrent_hashing_limit() + 1) * crypto::kHashingMemory)
      << grown / (1024 * 1024) << " MiB for " << burst << " checks at once";
  EXPECT_GE(grown, crypto::kHashingMemory / 2) << "the checks did not run";
}

TEST_F(CryptoTest, TokensAreRandomAndStoredOnlyAsHashes) {
  std::string token = crypto::random_token();
  EXPECT_EQ(token.size(), 43u);
  EXPECT_NE(token, crypto::random_token());
  EXPECT_EQ(crypto::token_hash(token), crypto::token_hash(token));
  EXPECT_EQ(crypto::token_hash(token).size(), 64u);
  EXPECT_EQ(crypto::token_hash(token).find(token), std::string::npos);
}

TEST_F(CryptoTest, SecretBoxRoundTripAndKeyFile) {
  test::TempDir dir;
  auto key_file = dir.path() / "server.key";
  auto box = crypto::SecretBox::load_or_create(key_file);
  struct stat info {};
  ASSERT_EQ(::stat(key_file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600);

  std::string sealed = box.seal("Dify 密钥 app-123");
  EXPECT_EQ(sealed.find("app-123"), std::string::npos);
  EXPECT_NE(sealed, box.seal("Dify 密钥 app-123")) << "fresh nonce each time";
  EXPECT_EQ(box.open(sealed), "Dify 密钥 app-123");
  // The same key file opens it after a restart; a changed byte or another key does not.
  EXPECT_EQ(crypto::SecretBox::load_or_create(key_file).open(sealed), "Dify 密钥 app-123");
  std::string tampered = sealed;
  tampered[10] = tampered[10] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(box.open(tampered));
  EXPECT_FALSE(crypto::SecretBox::load_or_create(dir.path() / "other.key").open(sealed));
  EXPECT_FALSE(box.open("not base64 at all!"));
}

TEST_F(CryptoTest, ServicesStartingTogetherAgreeOnOneServerKey) {
  // The race window is narrow: a few hundred rounds show a fault reliably.
  constexpr int kRounds = 300;
  constexpr int kStarters = 4;
  for (int round = 0; round < kRounds; ++round) {
    test::TempDir dir;
    auto key_file = dir.path() / "server.key";
    std::vector<std::optional<crypto::SecretBox>> boxes(kStarters);
    std::vector<std::string> failures(kStarters);
    {
      std::latch go(kStarters);
      std::vector<std::jthread> starters;
      for (int i = 0; i < kStarters; ++i) {
        starters.emplace_back([&, i] {
          go.arrive_and_wait();
          try {
            boxes[i] = crypto::SecretBox::load_or_create(key_file);
          } catch (const std::exception& error) {
            failures[i] = error.what();
          }
        });
      }
    }
    for (int i = 0; i < kStarters; ++i) {
      ASSERT_TRUE(boxes[i]) << "round " << round << ": " << failures[i];
      EXPECT_EQ(boxes[i]->open(boxes[0]->seal("密钥")), "密钥") << "round " << round;
    }
    EXPECT_EQ(std::filesystem::file_size(key_file), crypto::SecretBox::kKeySize);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "no temporary file left";
  }
}

}  // namespace
}  // namespace tarnwell
