/*
 * Implements the two steps of a self-update. check fetches the manifest and returns an
 * AvailableUpdate only when a newer version has a package for this target. download fetches that
 * package and returns its bytes only after its minisign signature verifies. Both refuse to run
 * without a configured public key and require https unless insecure transport is allowed.
 */
#include "shell/update/updater.hpp"

#include "common/semver.hpp"
#include "shell/update/minisign.hpp"

namespace tarnwell::shell {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

}  // namespace

Updater::Updater(UpdaterSettings settings, std::shared_ptr<HttpClient> http)
    : settings_(std::move(settings)), http_(std::move(http)) {}

void Updater::require_public_key() const {
  if (settings_.public_key.empty()) {
    throw UpdateError("updates are disabled: this build has no update public key configured");
  }
}

std::optional<AvailableUpdate> Updater::check() const {
  require_public_key();
  const auto current = common::parse_semver(settings_.current_version);
  if (!current) throw UpdateError("the running version " + settings_.current_version + " is not a semantic version");
  const std::string url =
      fill_endpoint(settings_.endpoint, settings_.target, settings_.arch, settings_.current_version);
  require_secure_url(url, settings_.allow_insecure_transport);

  const HttpResponse response = http_->get(url, {}, settings_.check_limits);
  // A 204 means nothing newer and returns before any body is parsed.
  if (response.status == 204) return std::nullopt;
  if (!response.successful()) {
    throw UpdateError("the update endpoint answered HTTP " + std::to_string(response.status));
  }
  // Parsing without exceptions yields a discarded value on bad JSON, turned here into UpdateError.
  const auto document = nlohmann::json::parse(response.body.begin(), response.body.end(), nullptr, false);
  if (document.is_discarded()) throw UpdateError("invalid update manifest: not JSON");
  UpdateManifest manifest = parse_manifest(document);
  // parse_manifest already checked the version, so the dereference holds. An equal or older
  // version gives nothing, e.g. running 0.1.8 and offered 0.1.8.
  if (!(*common::parse_semver(manifest.version) > *current)) return std::nullopt;

  const std::string key = platform_key(settings_.target, settings_.arch);
  const auto package = manifest.platforms.find(key);
  if (package == manifest.platforms.end()) {
    throw UpdateError("the update manifest has no package for " + key);
  }
  return AvailableUpdate{settings_.current_version, manifest.version, manifest.pub_date, manifest.notes,
                         std::move(manifest.raw),   package->second};
}

std::vector<std::uint8_t> Updater::download(const AvailableUpdate& update, const DownloadObserver& observer) const {
  require_public_key();
  // The key and the signature are decoded before the transfer, so a bad configuration or manifest
  // fails without a long download.
  const auto key_file = decode_base64(settings_.public_key);
  if (!key_file) throw SignatureError("the configured update public key is not Base64");
  const MinisignPublicKey key = parse_public_key_file(as_text(*key_file));
  const auto signature_file = decode_base64(update.package.signature);
  if (!signature_file) throw SignatureError("the update signature is not Base64");

  require_secure_url(update.package.url, settings_.allow_insecure_transport);
  HttpResponse response = http_->get(update.package.url, observer, settings_.download_limits);
  if (!response.successful()) {
    throw UpdateError("the update package download answered HTTP " + std::to_string(response.status));
  }
  // finished runs once the body has arrived and before verification, so progress display ends even
  // when the signature then fails.
  if (observer.finished) observer.finished();
  verify_signature(key, as_text(*signature_file), response.body);
  return std::move(response.body);
}

}  // namespace tarnwell::shell
