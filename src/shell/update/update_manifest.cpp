/*
 * Turns a parsed JSON update manifest into an UpdateManifest and builds the address a check
 * requests. parse_manifest reads version, notes, pub_date, then every platform entry, throwing
 * UpdateError at the first problem. Nested fields are named with a dotted prefix such as
 * platforms.linux-x86_64.url. fill_endpoint substitutes the placeholders and require_secure_url
 * gates the result by scheme.
 */
#include "shell/update/update_manifest.hpp"

#include <cctype>

#include "common/semver.hpp"

namespace tarnwell::shell {
namespace {

using Json = nlohmann::json;

// where is empty at the top level, so the message reads "version must be a non-empty text".
std::string required_text(const Json& object, const char* name, const std::string& where) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) {
    throw UpdateError("invalid update manifest: " + where + name + " must be a non-empty text");
  }
  return it->get<std::string>();
}

std::optional<std::string> optional_text(const Json& object, const char* name) {
  const auto it = object.find(name);
  // Absent and null both mean not given; any other non-string type is an error.
  if (it == object.end() || it->is_null()) return std::nullopt;
  if (!it->is_string()) throw UpdateError(std::string("invalid update manifest: ") + name + " must be a text");
  return it->get<std::string>();
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement containing the placeholder is not
  // replaced again and the loop ends.
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    // Only the text is lowered, so prefix must already be lower case, as both callers pass it.
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

UpdateManifest parse_manifest(const Json& document) {
  if (!document.is_object()) throw UpdateError("invalid update manifest: not a JSON object");
  UpdateManifest manifest;
  manifest.version = required_text(document, "version", "");
  if (!common::parse_semver(manifest.version)) {
    throw UpdateError("invalid update manifest: version " + manifest.version + " is not a semantic version");
  }
  manifest.notes = optional_text(document, "notes");
  manifest.pub_date = optional_text(document, "pub_date");
  const auto platforms = document.find("platforms");
  if (platforms == document.end() || !platforms->is_object()) {
    throw UpdateError("invalid update manifest: platforms must be an object");
  }
  // Every platform entry is validated, not only the one this machine needs, so one bad entry
  // rejects the whole manifest.
  for (const auto& [key, entry] : platforms->items()) {
    if (!entry.is_object()) throw UpdateError("invalid update manifest: platforms." + key + " must be an object");
    const std::string where = "platforms." + key + ".";
    manifest.platforms[key] = {required_text(entry, "url", where), required_text(entry, "signature", where)};
  }
  manifest.raw = document;
  return manifest;
}

std::string platform_key(std::string_view target, std::string_view arch) {
  return std::string(target) + "-" + std::string(arch);
}

std::string_view build_arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  return "unknown";
#endif
}

std::string fill_endpoint(std::string_view endpoint, std::string_view target, std::string_view arch,
                          std::string_view current_version) {
  std::string url(endpoint);
  replace_all(url, "{{target}}", target);
  replace_all(url, "{{arch}}", arch);
  replace_all(url, "{{current_version}}", current_version);
  return url;
}

void require_secure_url(std::string_view url, bool allow_insecure) {
  if (starts_with_ignoring_case(url, "https://")) return;
  if (allow_insecure && starts_with_ignoring_case(url, "http://")) return;
  throw UpdateError("update address must use https: " + std::string(url));
}

}  // namespace tarnwell::shell
