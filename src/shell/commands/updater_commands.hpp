// Bridge commands of the self-update service: check, download, install, download_and_install.
#pragma once

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "shell/bridge.hpp"
#include "shell/update/updater.hpp"

namespace tarnwell::shell {

// The Update object a page holds between check and install (by resource handle).
class UpdateResource final : public Resource {
 public:
  explicit UpdateResource(AvailableUpdate update) : update_(std::move(update)) {}

  const AvailableUpdate& update() const { return update_; }
  void released() override;

  // Claims the update for one download or install at a time; false while another runs.
  bool begin_work() { return !busy_.exchange(true); }
  void end_work() { busy_ = false; }

  void keep_package(std::vector<std::uint8_t> package);
  // Installs the kept package (or `package`) unless the page released the update first.
  void install(const std::filesystem::path& executable, const std::vector<std::uint8_t>* package = nullptr);

 private:
  const AvailableUpdate update_;
  std::atomic<bool> busy_{false};
  std::mutex mutex_;  // orders release against install
  bool released_ = false;
  std::optional<std::vector<std::uint8_t>> package_;
};

// `executable` is the installed program, as resolved when the process started.
void register_updater_commands(Bridge& bridge, std::shared_ptr<const Updater> updater,
                               std::filesystem::path executable);

}  // namespace tarnwell::shell
