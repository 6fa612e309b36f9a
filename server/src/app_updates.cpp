/*
 * Answers desktop update checks from a JSON release record that is read fresh from disk on each
 * request. loadRelease keeps only string fields that are non-empty and platforms that have both a
 * url and a signature. A missing or broken file yields an empty record, which counts as not
 * configured. latest returns a status object for the client to show. manifest returns 204, or the
 * version with the whole platform table, for the self-updater. Both compare the record's semantic
 * version with the caller's.
 */
#include "app_updates.hpp"

#include <cstdio>
#include <fstream>
#include <regex>

#include "common/semver.hpp"

namespace tarnwell {

namespace {

// The version is kept both as text and parsed. configured needs the parse to succeed and at least
// one complete platform.
struct Release {
  std::optional<std::string> version;
  std::optional<common::SemVer> parsed;
  std::string notes;
  std::optional<std::string> pubDate;
  json platforms = json::object();  // only complete entries (url and signature)

  // A version that does not parse leaves the record unconfigured, even though its text is still
  // echoed as latestVersion.
  bool configured() const { return parsed.has_value() && !platforms.empty(); }
};

// A missing key, a non-string value and an empty string all come back as nullopt.
std::optional<std::string> textMember(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// Read on every request so an operator can publish a release without restarting the service.
Release loadRelease(const std::filesystem::path& file) {
  Release release;
  std::ifstream in(file);
  // An absent file quietly gives an empty, unconfigured record.
  if (!in) return release;
  // Parsing with exceptions off turns malformed JSON into a discarded value, so a broken file
  // answers not_configured instead of failing the request.
  json record = json::parse(in, nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    std::fprintf(stderr, "desktop release record %s is not a JSON object\n", file.c_str());
    return release;
  }
  release.version = textMember(record, "version");
  if (release.version) release.parsed = common::parse_semver(*release.version);
  release.notes = textMember(record, "notes").value_or("");
  release.pubDate = textMember(record, "pub_date");
  if (auto platforms = record.find("platforms"); platforms != record.end() && platforms->is_object()) {
    for (const auto& [key, entry] : platforms->items()) {
      // Entries that are not objects, or that lack a url or a signature, are dropped.
      if (!entry.is_object()) continue;
      auto url = textMember(entry, "url");
      auto signature = textMember(entry, "signature");
      if (url && signature) release.platforms[key] = {{"url", *url}, {"signature", *signature}};
    }
  }
  return release;
}

std::optional<std::string> downloadUrl(const Release& release) {
  if (release.platforms.empty()) return std::nullopt;
  // "linux-x86_64" is preferred. Otherwise the first entry the object yields is used; the empty
  // check above guarantees there is one.
  auto preferred = release.platforms.find("linux-x86_64");
  const json& entry = preferred != release.platforms.end() ? *preferred : release.platforms.begin().value();
  return entry["url"].get<std::string>();
}

Reply latest(RequestContext& ctx, const std::filesystem::path& releaseFile) {
  auto currentText = ctx.query("currentVersion");
  // A missing or empty currentVersion is refused before the file is read.
  if (!currentText || currentText->empty()) badRequest("currentVersion 不能为空");
  auto current = common::parse_semver(*currentText);
  if (!current) badRequest("currentVersion 格式不正确");

  Release release = loadRelease(releaseFile);
  bool configured = release.configured();
  // The release must be strictly newer: with a release of 1.4.0, current 1.3.2 gives
  // update_available and current 1.4.0 gives up_to_date.
  bool hasUpdate = configured && *release.parsed > *current;
  std::string status = !configured ? "not_configured" : hasUpdate ? "update_available" : "up_to_date";
  std::string message = !configured ? "服务端还未配置完整更新包、版本号和签名。"
                        : hasUpdate ? "发现新版本 " + *release.version + "，可以直接在线安装。"
                                    : "当前已是最新版本。";
  // currentVersion is echoed exactly as the client sent it. The optional fields go through
  // nullable.
  json info = {{"currentVersion", *currentText},
               {"latestVersion", nullable(release.version)},
               {"hasUpdate", hasUpdate},
               {"configured", configured},
               {"notes", release.notes},
               {"publishedAt", nullable(release.pubDate)},
               {"downloadUrl", nullable(downloadUrl(release))},
               {"status", status},
               {"message", message}};
  return {info};
}

// The self-updater's manifest: 204 when there is nothing newer. The full platform table goes
// out, so an updater whose target is missing reports that instead of "no update".
void manifest(RequestContext& ctx, const std::filesystem::path& releaseFile) {
  // Compiled once. It accepts a lowercase letter followed by up to 31 lowercase letters, digits or
  // underscores.
  static const std::regex namePattern("^[a-z][a-z0-9_]{0,31}$");
  // Parameters 1 to 3 are the route's three capture groups, in path order.
  std::string target = ctx.param(1), arch = ctx.param(2);
  if (!std::regex_match(target, namePattern)) badRequest("target 格式不正确");
  if (!std::regex_match(arch, namePattern)) badRequest("arch 格式不正确");
  auto current = common::parse_semver(ctx.param(3));
  if (!current) badRequest("current_version 格式不正确");

  Release release = loadRelease(releaseFile);
  // An unconfigured record and a version that is not newer both answer an empty 204.
  if (!release.configured() || !(*release.parsed > *current)) {
    ctx.res.status = 204;
    return;
  }
  // target and arch are checked only for shape; the platform table is not filtered by them.
  json body = {{"version", *release.version},
               {"notes", release.notes},
               {"pub_date", nullable(release.pubDate)},
               {"platforms", release.platforms}};
  ctx.res.status = 200;
  ctx.res.set_content(body.dump(), "application/json");
}

}  // namespace

void registerAppUpdateRoutes(Api& api, std::filesystem::path releaseFile) {
  // The status check is registered as Access::open, so callers need not be signed in.
  api.get(
      "/app-updates/desktop/latest", [releaseFile](RequestContext& ctx) { return latest(ctx, releaseFile); },
      Access::open);
  // Each capture excludes '/', so every segment is exactly one path component.
  api.rawGet(R"(/app-updates/desktop/manifest/([^/]+)/([^/]+)/([^/]+))",
             [releaseFile](RequestContext& ctx) { manifest(ctx, releaseFile); });
}

}  // namespace tarnwell
