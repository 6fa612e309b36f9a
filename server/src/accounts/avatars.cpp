/*
 * Takes avatar uploads and serves them back by file name. An upload is capped at kAvatarLimit,
 * typed by its leading bytes and written under a fresh random name into the avatars directory.
 * Only then does one transaction swap the user's avatar_files row and point users.avatar at the
 * new public path. The files it replaced are deleted after the commit. Serving needs a name of the
 * accepted shape and a matching avatar_files row, and that row's stored media type becomes the
 * reply's content type.
 */
#include "accounts/avatars.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "accounts/accounts.hpp"
#include "core/crypto.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

namespace fs = std::filesystem;

// Upper bound on the length of a name that plausible_name lets through to the database and the
// disk.
constexpr std::size_t kMaxNameLength = 64;

// One known image header: prefix must appear at offset bytes into the upload for type to be
// chosen.
struct Signature {
  std::string_view prefix;
  std::size_t offset;
  ImageType type;
};

// sniff_image checks these in order and the first match wins. The entry at offset 8 also needs the
// upload to start with "RIFF".
constexpr std::array<Signature, 5> kSignatures{{
    {"\x89PNG\r\n\x1a\n", 0, {"image/png", "png"}},
    {"\xff\xd8\xff", 0, {"image/jpeg", "jpg"}},
    {"GIF87a", 0, {"image/gif", "gif"}},
    {"GIF89a", 0, {"image/gif", "gif"}},
    {"WEBP", 8, {"image/webp", "webp"}},
}};

// Generated names only: base64url letters and one dot before the extension.
bool plausible_name(std::string_view name) {
  // A leading dot is refused, so "." and ".." never pass. No slash is an allowed character, so
  // directory / name stays one entry inside the directory.
  return !name.empty() && name.size() <= kMaxNameLength && name.front() != '.' && std::ranges::all_of(name, [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '.';
  });
}

void write_file_atomically(const fs::path& path, std::string_view bytes) {
  // The temporary file sits beside the target. The real name appears only through the rename after
  // a successful write.
  const fs::path temporary = path.string() + ".part";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // The flush happens before the state check, so a failed write surfaces here and throws before
    // any rename.
    out.flush();
    if (!out) throw std::runtime_error("avatar file could not be written");
  }
  // Runs after the stream's scope has closed the file, so the whole upload is on disk when the
  // name appears.
  fs::rename(temporary, path);
}

Reply upload_avatar(RequestContext& ctx, const fs::path& directory) {
  const std::string& bytes = ctx.body();
  // The size check comes first: more than 2 MiB (2097152 bytes) answers 413, and an empty body
  // answers 400.
  if (bytes.size() > kAvatarLimit) throw ApiError(413, "头像图片不能超过 2 MB");
  if (bytes.empty()) bad_request("请选择头像图片");
  // The type and extension come from the content alone, so a mislabelled upload gets the extension
  // of what it really is.
  const auto type = sniff_image(bytes);
  if (!type) bad_request("头像只支持 PNG、JPEG、GIF 或 WebP 图片");

  fs::create_directories(directory);
  const std::string name = crypto::random_token() + "." + std::string(type->extension);
  write_file_atomically(directory / name, bytes);

  std::vector<std::string> replaced;
  Connection& db = ctx.db();
  {
    Transaction transaction(db);
    // The old names are read inside the same transaction that deletes their rows, so the list
    // matches exactly what is removed.
    auto old = db.query("SELECT name FROM avatar_files WHERE user_id = ?", ctx.user_id());
    while (old.step()) replaced.push_back(old.text("name"));
    db.execute("DELETE FROM avatar_files WHERE user_id = ?", ctx.user_id());
    db.execute("INSERT INTO avatar_files (name, user_id, media_type, size, created_at) VALUES (?, ?, ?, ?, ?)", name,
               ctx.user_id(), std::string(type->media_type), static_cast<std::int64_t>(bytes.size()), iso_now());
    // Stores the public URL path (prefix plus name), which is the path serve_avatar answers on.
    db.execute("UPDATE users SET avatar = ?, updated_at = ? WHERE id = ?", std::string(kAvatarPathPrefix) + name,
               iso_now(), ctx.user_id());
    transaction.commit();
  }
  // The old files go only after the commit. Removal errors are ignored, so a file that is already
  // missing cannot fail an upload that has been saved.
  for (const std::string& old_name : replaced) {
    std::error_code ignored;
    fs::remove(directory / old_name, ignored);
  }
  // The reply carries the refreshed user record, with the new avatar path in it.
  return {user_json(db, ctx.user_id()), "头像已更新"};
}

RawReply serve_avatar(RequestContext& ctx, const fs::path& directory) {
  const std::string name = ctx.param("name");
  // A malformed name gets the same empty 404 as an unknown one.
  if (!plausible_name(name)) return {404, "", ""};
  std::string media_type;
  {
    // Only names recorded in avatar_files are served, and each keeps the media type sniffed at
    // upload.
    auto row = ctx.db().query("SELECT media_type FROM avatar_files WHERE name = ?", name);
    if (!row.step()) return {404, "", ""};
    media_type = row.text("media_type");
  }
  std::ifstream in(directory / name, std::ios::binary);
  // A row whose file is gone from disk also gives 404 rather than an error.
  if (!in) return {404, "", ""};
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return {200, std::move(bytes).str(), media_type};
}

}  // namespace

std::optional<ImageType> sniff_image(std::string_view bytes) {
  for (const Signature& signature : kSignatures) {
    // The header must fit in the bytes before it is compared. For example, 12 bytes of "RIFF",
    // four size bytes and then "WEBP" give webp, while the same tail after other leading bytes
    // gives nothing.
    if (bytes.size() >= signature.offset + signature.prefix.size() &&
        bytes.substr(signature.offset, signature.prefix.size()) == signature.prefix &&
        (signature.offset == 0 || bytes.starts_with("RIFF"))) {
      return signature.type;
    }
  }
  return std::nullopt;
}

void register_avatar_routes(Api& api) {
  // The directory is fixed at registration and captured by value in both handlers.
  const fs::path directory = api.config().data_dir / "avatars";
  api.post("/auth/me/avatar", [directory](RequestContext& ctx) { return upload_avatar(ctx, directory); });
  // A raw route, so the reply is the file bytes with their own status and content type instead of
  // a JSON envelope.
  api.raw_get("/avatars/:name", [directory](RequestContext& ctx) { return serve_avatar(ctx, directory); });
}

}  // namespace tarnwell
