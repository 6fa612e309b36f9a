/*
 * Wraps libsodium for password hashing, random tokens, token digests, base64, and a symmetric
 * SecretBox whose key lives in a file. Argon2id hashing and verification each take a turn from a
 * process-wide counting semaphore sized to the core count, so concurrent calls wait rather than
 * pile up memory. SecretBox::load_or_create reads the key file, or races to publish a fresh one
 * and then uses whichever key won. initialize runs sodium_init, which libsodium needs before its
 * other functions.
 */
#include "core/crypto.hpp"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <semaphore>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tarnwell::crypto {

namespace {

// OWASP's argon2id baseline (19 MiB, 2 passes): strong enough, and several sign-ins at once
// do not exhaust a small server's memory.
constexpr unsigned long long kOpsLimit = 2;

// Each argon2 run holds kHashingMemory bytes; running at most one per core bounds both memory and
// the CPU a burst of sign-ups or guesses can take.
std::counting_semaphore<>& hashing_gate() {
  // The semaphore is constructed on first use, so concurrent_hashing_limit is read only once.
  static std::counting_semaphore<> gate(concurrent_hashing_limit());
  return gate;
}

// Holds one slot for its lifetime; the destructor's release runs even when the hashing call
// throws.
struct HashingTurn {
  HashingTurn() { hashing_gate().acquire(); }
  ~HashingTurn() { hashing_gate().release(); }
  HashingTurn(const HashingTurn&) = delete;
  HashingTurn& operator=(const HashingTurn&) = delete;
};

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

std::string hash_password(std::string_view password) {
  char out[crypto_pwhash_STRBYTES];
  HashingTurn turn;
  if (crypto_pwhash_str(out, password.data(), password.size(), kOpsLimit, kHashingMemory) != 0) {
    throw std::runtime_error("out of memory while hashing a password");
  }
  return out;
}

bool verify_password(const std::string& hash, std::string_view password) {
  HashingTurn turn;
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// hardware_concurrency may report 0 when the count is unknown, so at least one slot is kept.
unsigned concurrent_hashing_limit() { return std::max(1u, std::thread::hardware_concurrency()); }

std::string random_token() {
  unsigned char bytes[32];
  randombytes_buf(bytes, sizeof bytes);
  // ENCODED_LEN counts the terminating NUL; the 32 bytes become 43 characters without padding.
  char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
  sodium_bin2base64(out, sizeof out, bytes, sizeof bytes, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  return out;
}

std::string token_hash(std::string_view token) {
  unsigned char digest[32];
  // crypto_generichash with no key is plain BLAKE2b; the 32-byte digest becomes 64 lowercase hex
  // characters.
  crypto_generichash(digest, sizeof digest, reinterpret_cast<const unsigned char*>(token.data()), token.size(), nullptr,
                     0);
  char hex[sizeof digest * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string to_base64(std::string_view bytes) {
  // For example, 3 bytes give ENCODED_LEN 5 (four characters plus NUL), which is trimmed to 4
  // below.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> from_base64(std::string_view text) {
  // Decoded output is never longer than the text, so text.size() bytes suffice. With no ignore
  // set, any stray character makes the call fail.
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
std::optional<SecretBox> read_key(const std::filesystem::path& key_file) {
  std::array<unsigned char, SecretBox::kKeySize> key{};
  FileDescriptor file{::open(key_file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (file.fd < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw std::runtime_error("cannot read the server key " + key_file.string());
  }
  // Whatever created it, the key must stay readable by this user only.
  ::fchmod(file.fd, 0600);
  // A single read must return the full kKeySize bytes; a shorter file is reported as damaged.
  if (::read(file.fd, key.data(), key.size()) != static_cast<ssize_t>(key.size())) {
    throw std::runtime_error("the server key " + key_file.string() + " is damaged");
  }
  return SecretBox(key);
}

// The key is written and flushed under a temporary name, then linked into place: a crash
// never leaves a short key file, and of two services starting at once one key wins and
// both use it.
std::optional<SecretBox> publish_new_key(const std::filesystem::path& key_file) {
  std::array<unsigned char, SecretBox::kKeySize> key{};
  randombytes_buf(key.data(), key.size());
  std::string temporary = key_file.string() + ".XXXXXX";
  bool linked = false;
  {
    FileDescriptor created{::mkostemp(temporary.data(), O_CLOEXEC)};  // mode 0600
    if (created.fd < 0) throw std::runtime_error("cannot create the server key " + key_file.string());
    bool written =
        ::write(created.fd, key.data(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(created.fd) == 0;
    linked = written && ::link(temporary.c_str(), key_file.c_str()) == 0;
    // errno is saved before unlink, which may overwrite it; the temporary name is removed whether
    // or not the link succeeded.
    int link_error = errno;
    ::unlink(temporary.c_str());
    // EEXIST after a complete write means another process linked its key first, which is the one
    // failure that is not fatal.
    if (!linked && !(written && link_error == EEXIST)) {
      throw std::runtime_error("cannot write the server key " + key_file.string());
    }
  }
  if (!linked) return std::nullopt;  // another process published its key first
  return SecretBox(key);
}

}  // namespace

SecretBox SecretBox::load_or_create(const std::filesystem::path& key_file) {
  // The file is read first. Only when it is absent is a new key published, and if another process
  // linked its key first, that key is read back.
  if (auto existing = read_key(key_file)) return *existing;
  if (auto created = publish_new_key(key_file)) return *created;
  if (auto winner = read_key(key_file)) return *winner;
  throw std::runtime_error("the server key " + key_file.string() + " disappeared while it was created");
}

std::string SecretBox::seal(std::string_view plaintext) const {
  constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  // The layout is the nonce, then the ciphertext with its 16-byte tag, with a fresh random 24-byte
  // nonce on each call. For example, a 5-byte plaintext gives 24 + 5 + 16 = 45 bytes, or 60 base64
  // characters.
  std::vector<unsigned char> out(nonce_size + plaintext.size() + crypto_aead_xchacha20poly1305_ietf_ABYTES);
  randombytes_buf(out.data(), nonce_size);
  unsigned long long cipher_length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + nonce_size, &cipher_length,
                                             reinterpret_cast<const unsigned char*>(plaintext.data()), plaintext.size(),
                                             nullptr, 0, nullptr, out.data(), key_.data());
  return to_base64(std::string_view(reinterpret_cast<const char*>(out.data()), nonce_size + cipher_length));
}

std::optional<std::string> SecretBox::open(std::string_view sealed) const {
  constexpr std::size_t nonce_size = crypto_aead_xchacha20poly1305_ietf_NPUBBYTES;
  auto bytes = from_base64(sealed);
  // Anything shorter than the nonce plus the tag (40 bytes) cannot be valid and is refused without
  // decrypting.
  if (!bytes || bytes->size() < nonce_size + crypto_aead_xchacha20poly1305_ietf_ABYTES) return std::nullopt;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes->data());
  std::string plain(bytes->size() - nonce_size - crypto_aead_xchacha20poly1305_ietf_ABYTES, '\0');
  unsigned long long plain_length = 0;
  // The tag is verified, so a wrong key or altered text yields nothing rather than garbage.
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(reinterpret_cast<unsigned char*>(plain.data()), &plain_length, nullptr,
                                                 data + nonce_size, bytes->size() - nonce_size, nullptr, 0, data,
                                                 key_.data()) != 0) {
    return std::nullopt;
  }
  plain.resize(plain_length);
  return plain;
}

}  // namespace tarnwell::crypto
