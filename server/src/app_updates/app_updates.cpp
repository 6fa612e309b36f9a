/*
 * Answers desktop update checks from desktop-release.json in the data directory, which is read
 * again on every request. load_release turns the file into a Release, keeping non-empty strings
 * and only those platforms that carry both a url and a signature. Any missing or malformed file
 * reads as not configured. latest gives the client a status summary, and manifest gives the
 * self-updater either 204 or the version with the full platform table. Both require the record's
 * semantic version to be strictly above the caller's.
 */
#include "app_updates/app_updates.hpp"

#include <cstdio>
#include <fstream>
#include <regex>

#include "common/semver.hpp"

namespace tarnwell {

namespace {

// Holds the version both as text and parsed. configured needs a parsed version and at least one
// complete platform.
struct Release {
  std::optional<std::string> version;
  std::optional<common::SemVer> parsed;
  std::string notes;
  std::optional<std::string> pub_date;
  json platforms = json::object();  // only complete entries (url and signature)

  // An unparseable version makes the record unconfigured, though its text still appears as
  // latestVersion.
  bool configured() const { return parsed.has_value() && !platforms.empty(); }
};

// Missing, non-string and empty values all give nullopt.
std::optional<std::string> text_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// Read on every request so an operator can publish a release without restarting the service.
Release load_release(const std::filesystem::path& file) {
  Release release;
  std::ifstream in(file);
  // No file means an empty record, which is not configured and is not logged.
  if (!in) return release;
  // Non-throwing parse: malformed JSON becomes a discarded value and the request answers
  // not_configured instead of failing.
  json record = json::parse(in, nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    std::fprintf(stderr, "desktop release record %s is not a JSON object\n", file.c_str());
    return release;
  }
  release.version = text_member(record, "version");
  if (release.version) release.parsed = common::parse_semver(*release.version);
  release.notes = text_member(record, "notes").value_or("");
  release.pub_date = text_member(record, "pub_date");
  if (auto platforms = record.find("platforms"); platforms != record.end() && platforms->is_object()) {
    for (const auto& [key, entry] : platforms->items()) {
      if (!entry.is_object()) continue;
      auto url = text_member(entry, "url");
      auto signature = text_member(entry, "signature");
      if (url && signature) release.platforms[key] = {{"url", *url}, {"signature", *signature}};
    }
  }
  return release;
}

std::optional<std::string> download_url(const Release& release) {
  if (release.platforms.empty()) return std::nullopt;
  // "linux-x86_64" is preferred; otherwise the first entry the object yields, and the empty check
  // guarantees one exists.
  auto preferred = release.platforms.find("linux-x86_64");
  const json& entry = preferred != release.platforms.end() ? *preferred : release.platforms.begin().value();
  return entry["url"].get<std::string>();
}

Reply latest(RequestContext& ctx, const std::filesystem::path& release_file) {
  auto current_text = ctx.query("currentVersion");
  // The version is validated before the release file is touched.
  if (!current_text || current_text->empty()) bad_request("currentVersion 不能为空");
  auto current = common::parse_semver(*current_text);
  if (!current) bad_request("currentVersion 格式不正确");

  Release release = load_release(release_file);
  bool configured = release.configured();
  // Strictly newer only: for release 2.0.1, current 2.0.0 gives update_available and current 2.0.1
  // gives up_to_date.
  bool has_update = configured && *release.parsed > *current;
  std::string status = !configured ? "not_configured" : has_update ? "update_available" : "up_to_date";
  std::string message = !configured  ? "服务端还未配置完整更新包、版本号和签名。"
                        : has_update ? "发现新版本 " + *release.version + "，可以直接在线安装。"
                                     : "当前已是最新版本。";
  // The client's version text is echoed unchanged. Absent optionals go through nullable.
  json info = {{"currentVersion", *current_text},
               {"latestVersion", nullable(release.version)},
               {"hasUpdate", has_update},
               {"configured", configured},
               {"notes", release.notes},
               {"publishedAt", nullable(release.pub_date)},
               {"downloadUrl", nullable(download_url(release))},
               {"status", status},
               {"message", message}};
  return {info};
}

// The self-updater's manifest: 204 when there is nothing newer. The full platform table goes
// out, so an updater whose target is missing reports that instead of "no update".
RawReply manifest(RequestContext& ctx, const std::filesystem::path& release_file) {
  // Compiled once. It accepts a lowercase letter, then up to 31 lowercase letters, digits or
  // underscores.
  static const std::regex name_pattern("^[a-z][a-z0-9_]{0,31}$");
  // The named parameters come from the :target, :arch and :current_version route segments.
  std::string target = ctx.param("target"), arch = ctx.param("arch");
  if (!std::regex_match(target, name_pattern)) bad_request("target 格式不正确");
  if (!std::regex_match(arch, name_pattern)) bad_request("arch 格式不正确");
  // The version segment must parse as a semantic version, or the request answers 400.
  auto current = common::parse_semver(ctx.param("current_version"));
  if (!current) bad_request("current_version 格式不正确");

  Release release = load_release(release_file);
  // An unconfigured record and a version that is not newer give the same empty 204.
  if (!release.configured() || !(*release.parsed > *current)) return {204, "", ""};
  // target and arch are validated for shape only; the platform table goes out unfiltered.
  json body = {{"version", *release.version},
               {"notes", release.notes},
               {"pub_date", nullable(release.pub_date)},
               {"platforms", release.platforms}};
  return {200, body.dump(), "application/json"};
}

}  // namespace

void register_app_update_routes(Api& api) {
  // The path is fixed once from the configured data directory and captured by value in both
  // handlers.
  std::filesystem::path release_file = api.config().data_dir / "desktop-release.json";
  // Access::open lets the status check answer callers who are not signed in.
  api.get(
      "/app-updates/desktop/latest", [release_file](RequestContext& ctx) { return latest(ctx, release_file); },
      Access::open);
  // The manifest is a raw route because it returns its own status and JSON text.
  api.raw_get("/app-updates/desktop/manifest/:target/:arch/:current_version",
              [release_file](RequestContext& ctx) { return manifest(ctx, release_file); });
}

}  // namespace tarnwell
