#include "shell/commands/updater_commands.hpp"

#include <thread>

#include "shell/update/installer.hpp"

namespace tarnwell::shell {
namespace {

// Runs `work` off the UI thread; its failure rejects the invocation.
template <typename Work>
void in_background(const Reply& reply, Work work) {
  std::thread([reply, work = std::move(work)]() mutable {
    try {
      work();
    } catch (const std::exception& e) {
      reply.reject(e.what());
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
  auto update = rid <= UINT32_MAX
                    ? bridge.resources().get<UpdateResource>(invocation.label, static_cast<std::uint32_t>(rid))
                    : nullptr;
  if (!update) throw CommandError("resource id " + std::to_string(rid) + " is invalid");
  return update;
}

// Runs `work` on the update in the background, one piece of work per update at a time,
// and resolves the invocation when it is done.
template <typename Work>
void work_on_update(const Reply& reply, std::shared_ptr<UpdateResource> update, Work work) {
  if (!update->begin_work()) throw CommandError("this update is already being downloaded or installed");
  in_background(reply, [reply, update, work = std::move(work)]() mutable {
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

void UpdateResource::keep_package(std::vector<std::uint8_t> package) {
  std::lock_guard lock(mutex_);
  if (!released_) package_ = std::move(package);
}

void UpdateResource::install(const std::filesystem::path& executable, const std::vector<std::uint8_t>* package) {
  std::lock_guard lock(mutex_);
  if (released_) throw UpdateError("the update was released and can no longer be installed");
  if (!package) package = package_ ? &*package_ : nullptr;
  if (!package) throw UpdateError("the update has not been downloaded yet");
  replace_executable(executable, *package);
}

void register_updater_commands(Bridge& bridge, std::shared_ptr<const Updater> updater,
                               std::filesystem::path executable) {
  bridge.add_async_command("plugin:updater|check", [&bridge, updater](const Invocation& invocation, Reply reply) {
    in_background(reply, [&bridge, updater, reply, label = invocation.label] {
      auto found = updater->check();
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
