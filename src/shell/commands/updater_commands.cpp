/*
 * Connects the page's updater API to an Updater and the program file on disk. check runs on a
 * background thread, then posts to the UI thread to store the found update as an UpdateResource in
 * the bridge's resource table and resolve with its handle. download, install and
 * download_and_install look that handle up again, claim the resource through begin_work and do
 * their work on a detached thread. Download progress goes to the page's channel as Started,
 * Progress and Finished messages, and each failure becomes a short user-facing text while its
 * cause is logged.
 */
#include "shell/commands/updater_commands.hpp"

#include <thread>

#include "shell/update/installer.hpp"
#include "shell/update/minisign.hpp"

namespace tarnwell::shell {
namespace {

constexpr char kCheckFailed[] = "检查更新失败";
constexpr char kInstallFailed[] = "安装更新失败";

// What the user reads for a failed update step; the cause goes to the log.
std::string update_failure_text(const std::exception& error, const char* fallback) {
  // CommandError texts are already meant for the user, so they pass through refusal_text without
  // being logged here; every other exception is logged before its type picks the text.
  if (dynamic_cast<const CommandError*>(&error)) return refusal_text("update", error);
  log(std::string("update: ") + error.what());
  if (dynamic_cast<const ConnectionError*>(&error)) return "无法连接更新服务器";
  if (dynamic_cast<const SignatureError*>(&error)) return "更新包签名无效";
  if (dynamic_cast<const PackageFormatError*>(&error)) return "更新包不是本机可运行的程序";
  return fallback;
}

// Runs `work` off the UI thread; its failure rejects the invocation.
template <typename Work>
void in_background(const Reply& reply, const char* failure, Work work) {
  // failure points at one of the constant texts above, which have static storage and so outlive
  // the detached thread.
  std::thread([reply, failure, work = std::move(work)]() mutable {
    try {
      work();
    } catch (const std::exception& e) {
      reply.reject(update_failure_text(e, failure));
    }
  }).detach();
}

DownloadObserver progress_on(const Channel& channel) {
  return {
      .started =
          [channel](std::optional<std::uint64_t> length) {
            channel.send({{"event", "Started"}, {"data", {{"contentLength", length ? Json(*length) : Json(nullptr)}}}});
          },
      .progress =
          [channel](std::size_t chunk) {
            channel.send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
          },
      .finished =
          [channel] {
            channel.send({{"event", "Finished"}});
          },
  };
}

std::shared_ptr<UpdateResource> update_argument(Bridge& bridge, const Invocation& invocation) {
  const auto rid = id_argument(invocation, "rid");
  // Handles above UINT32_MAX cannot name a resource, so they are treated like unknown handles
  // instead of being truncated.
  auto update = rid <= UINT32_MAX
                    ? bridge.resources().get<UpdateResource>(invocation.label, static_cast<std::uint32_t>(rid))
                    : nullptr;
  if (!update)
    throw CommandError("更新信息已失效，请重新检查更新", "resource id " + std::to_string(rid) + " is invalid");
  return update;
}

// Runs `work` on the update in the background, one piece of work per update at a time,
// and resolves the invocation when it is done.
template <typename Work>
void work_on_update(const Reply& reply, std::shared_ptr<UpdateResource> update, Work work) {
  // A second download or install on the same update is refused at once rather than queued.
  if (!update->begin_work()) throw CommandError("更新正在下载或安装中");
  in_background(reply, kInstallFailed, [reply, update, work = std::move(work)]() mutable {
    // The guard releases the claim on every exit from the thread body; when work throws, unwinding
    // ends the claim before in_background's handler rejects the reply.
    struct EndWork {
      UpdateResource& update;
      ~EndWork() { update.end_work(); }
    } end_work{*update};
    work(*update);
    reply.resolve(nullptr);
  });
}

Json update_to_json(std::uint32_t rid, const AvailableUpdate& update) {
  return {{"rid", rid},
          {"currentVersion", update.current_version},
          {"version", update.version},
          {"date", update.date ? Json(*update.date) : Json(nullptr)},
          {"body", update.body ? Json(*update.body) : Json(nullptr)},
          {"rawJson", update.raw_json}};
}

}  // namespace

void UpdateResource::released() {
  std::lock_guard lock(mutex_);
  released_ = true;
  package_.reset();
}

// A package downloaded after the page released the update is dropped instead of kept.
void UpdateResource::keep_package(std::vector<std::uint8_t> package) {
  std::lock_guard lock(mutex_);
  if (!released_) package_ = std::move(package);
}

void UpdateResource::install(const std::filesystem::path& executable, const std::vector<std::uint8_t>* package) {
  std::lock_guard lock(mutex_);
  if (released_) throw UpdateError("the update was released and can no longer be installed");
  // An explicit package, as download_and_install passes, wins over the kept one; otherwise the one
  // stored by an earlier download is used. Holding the mutex through replace_executable makes a
  // release that arrives meanwhile wait until the install ends.
  if (!package) package = package_ ? &*package_ : nullptr;
  if (!package) throw UpdateError("the update has not been downloaded yet");
  check_executable_format(*package);
  replace_executable(executable, *package);
}

void register_updater_commands(Bridge& bridge, std::shared_ptr<const Updater> updater,
                               std::filesystem::path executable) {
  bridge.add_async_command("plugin:updater|check", [&bridge, updater](const Invocation& invocation, Reply reply) {
    in_background(reply, kCheckFailed, [&bridge, updater, reply, label = invocation.label] {
      auto found = updater->check();
      // When no update is found, the command resolves with null and creates no resource.
      if (!found) return reply.resolve(nullptr);
      auto resource = std::make_shared<UpdateResource>(std::move(*found));
      // The resource table belongs to the UI thread.
      bridge.platform().post_to_ui([&bridge, reply, label, resource] {
        const std::uint32_t rid = bridge.resources().add(label, resource);
        reply.resolve(update_to_json(rid, resource->update()));
      });
    });
  });

  bridge.add_async_command("plugin:updater|download", [&bridge, updater](const Invocation& invocation, Reply reply) {
    const Channel channel = bridge.channel_argument(invocation, "onEvent");
    work_on_update(reply, update_argument(bridge, invocation), [updater, channel](UpdateResource& update) {
      update.keep_package(updater->download(update.update(), progress_on(channel)));
    });
  });

  bridge.add_async_command("plugin:updater|install", [&bridge, executable](const Invocation& invocation, Reply reply) {
    work_on_update(reply, update_argument(bridge, invocation),
                   [executable](UpdateResource& update) { update.install(executable); });
  });

  bridge.add_async_command("plugin:updater|download_and_install", [&bridge, updater, executable](
                                                                      const Invocation& invocation, Reply reply) {
    const Channel channel = bridge.channel_argument(invocation, "onEvent");
    work_on_update(reply, update_argument(bridge, invocation), [updater, channel, executable](UpdateResource& update) {
      const auto package = updater->download(update.update(), progress_on(channel));
      update.install(executable, &package);
    });
  });
}

}  // namespace tarnwell::shell
