#include "app_updates/app_updates.hpp"

#include <cstdio>
#include <fstream>
#include <regex>

namespace tarnwell {

namespace {

struct Release {
  std::optional<std::string> version;
  std::optional<Version> parsed;
  std::string notes;
  std::optional<std::string> pub_date;
  json platforms = json::object();  // only complete entries (url and signature)

  bool configured() const { return parsed.has_value() && !platforms.empty(); }
};

std::optional<std::string> text_member(const json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return it->get<std::string>();
}

// Read on every request so an operator can publish a release without restarting the service.
Release load_release(const std::filesystem::path& file) {
  Release release;
  std::ifstream in(file);
  if (!in) return release;
  json record = json::parse(in, nullptr, false);
  if (record.is_discarded() || !record.is_object()) {
    std::fprintf(stderr, "desktop release record %s is not a JSON object\n", file.c_str());
    return release;
  }
  release.version = text_member(record, "version");
  if (release.version) release.parsed = Version::parse(*release.version);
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
  auto preferred = release.platforms.find("linux-x86_64");
  const json& entry = preferred != release.platforms.end() ? *preferred : release.platforms.begin().value();
  return entry["url"].get<std::string>();
}

Reply latest(RequestContext& ctx, const std::filesystem::path& release_file) {
  auto current_text = ctx.query("currentVersion");
  if (!current_text || current_text->empty()) bad_request("currentVersion 不能为空");
  auto current = Version::parse(*current_text);
  if (!current) bad_request("currentVersion 格式不正确");

  Release release = load_release(release_file);
  bool configured = release.configured();
  bool has_update = configured && *release.parsed > *current;
  std::string status = !configured ? "not_configured" : has_update ? "update_available" : "up_to_date";
  std::string message = !configured  ? "服务端还未配置完整更新包、版本号和签名。"
                        : has_update ? "发现新版本 " + *release.version + "，可以直接在线安装。"
                                     : "当前已是最新版本。";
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
  static const std::regex name_pattern("^[a-z][a-z0-9_]{0,31}$");
  std::string target = ctx.param("target"), arch = ctx.param("arch");
  if (!std::regex_match(target, name_pattern)) bad_request("target 格式不正确");
  if (!std::regex_match(arch, name_pattern)) bad_request("arch 格式不正确");
  auto current = Version::parse(ctx.param("current_version"));
  if (!current) bad_request("current_version 格式不正确");

  Release release = load_release(release_file);
  if (!release.configured() || !(*release.parsed > *current)) return {204, "", ""};
  json body = {{"version", *release.version},
               {"notes", release.notes},
               {"pub_date", nullable(release.pub_date)},
               {"platforms", release.platforms}};
  return {200, body.dump(), "application/json"};
}

int compare_identifiers(const std::string& a, const std::string& b) {
  bool a_numeric = !a.empty() && a.find_first_not_of("0123456789") == std::string::npos;
  bool b_numeric = !b.empty() && b.find_first_not_of("0123456789") == std::string::npos;
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
  }
  if (a_numeric != b_numeric) return a_numeric ? -1 : 1;  // numeric identifiers rank lower
  return a.compare(b);
}

}  // namespace

std::optional<Version> Version::parse(std::string_view text) {
  static const std::regex pattern(
      R"(^v?(0|[1-9]\d{0,8})\.(0|[1-9]\d{0,8})\.(0|[1-9]\d{0,8})(?:-([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?(?:\+[0-9A-Za-z.-]+)?$)");
  std::cmatch m;
  if (text.size() > 64 || !std::regex_match(text.begin(), text.end(), m, pattern)) return std::nullopt;
  return Version{std::stol(m[1]), std::stol(m[2]), std::stol(m[3]), m[4].str()};
}

std::strong_ordering Version::operator<=>(const Version& other) const {
  if (auto c = std::tie(major, minor, patch) <=> std::tie(other.major, other.minor, other.patch); c != 0) return c;
  // A release ranks above its pre-releases.
  if (pre_release.empty() || other.pre_release.empty()) {
    return pre_release.empty() <=> other.pre_release.empty();
  }
  std::size_t i = 0, j = 0;
  while (i <= pre_release.size() && j <= other.pre_release.size()) {
    std::size_t i_end = std::min(pre_release.find('.', i), pre_release.size());
    std::size_t j_end = std::min(other.pre_release.find('.', j), other.pre_release.size());
    int c = compare_identifiers(pre_release.substr(i, i_end - i), other.pre_release.substr(j, j_end - j));
    if (c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    i = i_end + 1;
    j = j_end + 1;
  }
  bool left_done = i > pre_release.size(), right_done = j > other.pre_release.size();
  if (left_done && right_done) return std::strong_ordering::equal;
  return left_done ? std::strong_ordering::less : std::strong_ordering::greater;
}

void register_app_update_routes(Api& api) {
  std::filesystem::path release_file = api.config().data_dir / "desktop-release.json";
  api.get(
      "/app-updates/desktop/latest", [release_file](RequestContext& ctx) { return latest(ctx, release_file); },
      Access::open);
  api.raw_get("/app-updates/desktop/manifest/:target/:arch/:current_version",
              [release_file](RequestContext& ctx) { return manifest(ctx, release_file); });
}

}  // namespace tarnwell
