/*
 * Checks that a downloaded package is an ELF executable for the running machine, then installs it
 * over an existing file. It writes a hidden temporary file beside the target, flushes it and makes
 * it executable, renames it into place, then syncs the directory. TemporaryFile owns the
 * descriptor and temporary path, and its destructor cleans up unless rename_over succeeded. So a
 * throw at any step before the rename leaves the target as it was.
 */
#include "shell/update/installer.hpp"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <type_traits>

namespace tarnwell::shell {
namespace {

[[noreturn]] void fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

// Closes the descriptor and removes the temporary file unless the rename happened.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& target) {
    // The temporary file sits in the target's own directory so the later rename stays on one file
    // system. For /opt/app/tarnwell the template is /opt/app/.tarnwell.update-XXXXXX, and mkostemp
    // rewrites the X's in place, which is why path_ is a mutable string.
    path_ = (target.parent_path() / ("." + target.filename().string() + ".update-XXXXXX")).string();
    fd_ = mkostemp(path_.data(), O_CLOEXEC);
    if (fd_ < 0) fail("cannot create a temporary file beside " + target.string());
  }
  ~TemporaryFile() {
    if (fd_ >= 0) ::close(fd_);
    // committed_ turns true only after a successful rename; until then the temporary file is
    // unlinked, so a throw from any step leaves nothing behind.
    if (!committed_) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  void write_all(std::span<const std::uint8_t> contents) {
    while (!contents.empty()) {
      const ssize_t written = ::write(fd_, contents.data(), contents.size());
      // A write interrupted by a signal is retried; a zero-byte result is treated as failure so
      // the loop cannot spin forever.
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) fail("cannot write " + path_);
      contents = contents.subspan(static_cast<std::size_t>(written));
    }
  }

  void finish() {
    // Mode and fsync come before the rename, so the target name never points at data that is not
    // yet on disk or not executable.
    if (::fchmod(fd_, 0755) != 0) fail("cannot make " + path_ + " executable");
    if (::fsync(fd_) != 0) fail("cannot flush " + path_);
    // fd_ is cleared before close, so the destructor cannot close the same descriptor again when
    // close fails and throws.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) fail("cannot close " + path_);
  }

  void rename_over(const std::filesystem::path& target) {
    if (::rename(path_.c_str(), target.c_str()) != 0) fail("cannot replace " + target.string());
    committed_ = true;
  }

 private:
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// Syncs the directory so the rename itself survives a crash.
void sync_directory(const std::filesystem::path& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;  // the rename already happened; durability of the entry is best effort
  ::fsync(fd);
  ::close(fd);
}

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t kMachine = EM_ARM;
#elif defined(__riscv)
constexpr std::uint16_t kMachine = EM_RISCV;
#else
#error "unknown machine: name its ELF e_machine here"
#endif
using ElfHeader = std::conditional_t<sizeof(void*) == 8, Elf64_Ehdr, Elf32_Ehdr>;
// The accepted class and byte order follow the running program, e.g. a 64-bit little-endian build
// accepts only ELFCLASS64 with ELFDATA2LSB.
constexpr unsigned char kClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kByteOrder = std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;

}  // namespace

void check_executable_format(std::span<const std::uint8_t> contents) {
  ElfHeader header{};
  if (contents.size() < sizeof header) throw PackageFormatError("the package is too short for an executable");
  // Copying into a local struct avoids reading through a possibly misaligned pointer into the
  // span.
  std::memcpy(&header, contents.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) throw PackageFormatError("the package is not an ELF file");
  if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder) {
    throw PackageFormatError("the package is built for another word size or byte order");
  }
  // ET_DYN is accepted as well because position-independent executables carry that type.
  if (header.e_type != ET_EXEC && header.e_type != ET_DYN) throw PackageFormatError("the package is not an executable");
  if (header.e_machine != kMachine) {
    throw PackageFormatError("the package is built for machine " + std::to_string(header.e_machine));
  }
}

void replace_executable(const std::filesystem::path& target, std::span<const std::uint8_t> contents) {
  TemporaryFile file(target);
  file.write_all(contents);
  file.finish();
  file.rename_over(target);
  sync_directory(target.parent_path());
}

}  // namespace tarnwell::shell
