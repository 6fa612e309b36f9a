#include "core/crypto.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tarnwell::crypto {

namespace {

// OWASP's argon2id baseline (19 MiB, 2 passes): strong enough, and several sign-ins at once
// do not exhaust a small server's memory.
constexpr unsigned long long kOpsLimit = 2;
constexpr std::size_t kMemLimit = 19u * 1024u * 1024u;

struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

void initialize() {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
}

std::string hashPassword(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kMemLimit) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool verifyPassword(const std::string& hash, std::string_view password) {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string randomToken() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

std::string tokenHash(std::string_view token) {
  unsigned char digest[32];
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string toBase64(std::string_view bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> fromBase64(std::string_view text) {
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

SecretBox::~SecretBox() { sodium_memzero(key_.data(), key_.size()); }

namespace {

// Nothing when the file does not exist yet.
std::optional<SecretBox> readKey(const std::filesystem::path& keyFile) {
  std::array<unsigned char, SecretBox::kKeySize> key{};
  FileDescriptor file{::open(keyFile.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error("cannot read the server key " + keyFile.string());
  }
  // Whatever created it, the key must stay readable by this user only.
  ::fchmod(file.fd, 0600);
  if (::read(file.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
    throw std::runtime_error("the server key " + keyFile.string() + " is damaged");
  }
  return SecretBox(key);
}

// The key is written and flushed under a temporary name, then linked into place: a crash
// never leaves a short key file, and of two services starting at once one key wins and
// both use it.
std::optional<SecretBox> publishNewKey(const std::filesystem::path& keyFile) {
  std::array<unsigned char, SecretBox::kKeySize> key{};
  randombytes_buf(key.data(), key.size());
  std::string temporary = keyFile.string() + ".XXXXXX";
  bool linked = false;
  {
    FileDescriptor created{::mkostemp(temporary.data(), O_CLOEXEC)};  // mode 0600
    if (created.fd < 0) throw std::runtime_error("cannot create the server key " + keyFile.string());
    bool written =
        ::write(created.fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(created.fd) == 0;
    linked = written && ::link(temporary.c_str(), keyFile.c_str()) == 0;
    int linkError = errno;
    ::unlink(temporary.c_str());
    if (!linked && !(written && linkError == EEXIST)) {
      throw std::runtime_error("cannot write the server key " + keyFile.string());
    }
  }
  if (!linked) return std::nullopt;  // another process published its key first
  return SecretBox(key);
}

}  // namespace

SecretBox SecretBox::loadOrCreate(const std::filesystem::path& keyFile) {
  if (auto existing = readKey(keyFile)) return *existing;
  if (auto created = publishNewKey(keyFile)) return *created;
  if (auto winner = readKey(keyFile)) return *winner;
  throw std::runtime_error("the server key " + keyFile.string() + " disappeared while it was created");
}

std::string SecretBox::seal(std::string_view plaintext) const {
  constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  std::vector<unsigned char> out(nonceSize + plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  randombytes_buf(out.data(), nonceSize);
  unsigned long long cipherLength = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + nonceSize, &cipherLength,
                                             reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(),
                                             nullptr, 0, nullptr, out.data(), key_.data());
  return toBase64(std::string_view(reinterpret_cast<const char*>(out.data()), nonceSize + cipherLength));
}

std::optional<std::string> SecretBox::open(std::string_view sealed) const {
  constexpr std::size_t nonceSize = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  auto bytes = fromBase64(sealed);
  if (!bytes || bytes->size() < nonceSize + crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
  std::string plain(bytes->size() - nonceSize - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long plainLength = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plainLength, nullptr,
                                                 data + nonceSize, bytes->size() - nonceSize, nullptr, 0, data,
                                                 key_.data()) != 0) {
    return std::nullopt;
  }
  plain.resize(plainLength);
  return plain;
}

}  // namespace tarnwell::crypto
