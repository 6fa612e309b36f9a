/*
 * Installs two raw httplib handlers, one for uploads and one for document content, that bypass the
 * JSON body handling because their bodies are streamed. upload checks the sign-in first, then
 * streams the multipart file into a TempFile under the size limit while collecting the small form
 * fields. Only after that does it run create_document through dispatch_request. content runs
 * open_document_content the same way, then writes the headers itself and streams the chosen byte
 * range from the ObjectReader in chunks of 64 KiB. The two handlers share one StorageStore.
 */
#include "documents/transfer_routes.hpp"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "core/httplib_server.hpp"
#include "documents/content_headers.hpp"
#include "documents/document_routes.hpp"

namespace tarnwell {

namespace {

using documents::DocumentContent;
using documents::StorageStore;
using documents::UploadForm;

constexpr std::size_t kMaxFormFields = 64 * 1024;  // title, description and ids together
constexpr std::size_t kChunk = 64 * 1024;
constexpr const char* kUploadPattern = "/api/v1/documents/upload";
constexpr const char* kContentPattern = "/api/v1/documents/:id/content";

// A temporary upload file under the data directory, removed unless storage has taken it away.
class TempFile {
 public:
  explicit TempFile(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    std::string pattern = (dir / "upload-XXXXXX").string();
    // mkstemp replaces the XXXXXX in the buffer in place, which is why path_ is taken from pattern
    // after the call.
    fd_ = ::mkstemp(pattern.data());
    if (fd_ < 0) throw std::runtime_error("cannot create an upload file in " + dir.string());
    path_ = pattern;
  }
  ~TempFile() {
    close();
    // Removal errors are ignored, because storage may already have moved the file away and there
    // is then nothing to delete.
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  bool write(const char* data, std::size_t size) {
    while (size > 0) {
      ssize_t written = ::write(fd_, data, size);
      // A write interrupted by a signal is retried. Any other error, or a write of zero bytes,
      // reports failure, and a partial write continues with the bytes that remain.
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      data += written;
      size -= static_cast<std::size_t>(written);
    }
    return true;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

std::string too_large_message(std::size_t limit) {
  return "上传文件过大，单个文件不能超过 " + std::to_string(limit / (1024 * 1024)) + " MB";
}

void refuse(httplib::Response& res, int status, const std::string& message) {
  // The error code is the status times 100, so a 413 is sent with code 41300.
  write_reply(res, envelope(status, nullptr, message, status * 100));
}

// Checks the bearer token before any of a large body is read.
bool signed_in(const httplib::Request& req, httplib::Response& res, Database& database,
               const Authenticator& authenticate) {
  // The probe's handler does nothing, so dispatch_request only runs authentication. Any status
  // other than 200 is written as the answer, and the body is never read.
  Route probe{Method::post, kUploadPattern, {}, Access::signed_in, [](RequestContext&) { return RawReply{}; }};
  RawReply reply = dispatch_request(probe, req, database, authenticate);
  if (reply.status == 200) return true;
  write_reply(res, reply);
  return false;
}

void upload(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& content_reader,
            Database& database, const Authenticator& authenticate, const StorageStore& store, std::size_t limit) {
  if (!req.is_multipart_form_data()) return refuse(res, 400, "请以表单方式上传文件");
  if (!signed_in(req, res, database, authenticate)) return;
  if (req.has_header("Content-Length") &&
      std::stoull(req.get_header_value("Content-Length")) > limit + kMaxFormFields) {
    return refuse(res, 413, too_large_message(limit));
  }

  TempFile temp(store.upload_dir());
  UploadForm form;
  std::string part;
  bool in_file = false, has_file = false, too_large = false, write_failed = false;
  std::size_t field_bytes = 0;
  content_reader(
      [&](const httplib::MultipartFormData& header) {
        part = header.name;
        // Only the first part named "file" is treated as the upload. A later "file" part falls
        // through to the field branch, where its bytes are counted but not kept.
        in_file = header.name == "file" && !has_file;
        if (in_file) {
          has_file = true;
          form.file.file_name = header.filename;
          form.file.media_type = header.content_type;
        }
        return true;
      },
      [&](const char* data, std::size_t size) {
        if (in_file) {
          // The size is checked before each write, so the temporary file never grows past the
          // limit. Returning false makes the reader stop reading.
          too_large = form.file.size + size > limit;
          write_failed = !too_large && !temp.write(data, size);
          form.file.size += size;
          return !too_large && !write_failed;
        }
        field_bytes += size;
        // Every non-file byte counts toward the 64 KiB allowance, including the bytes of a
        // repeated "file" part.
        too_large = field_bytes > kMaxFormFields;
        if (!too_large && part != "file") form.fields[part].append(data, size);
        return !too_large;
      });
  // The file is closed before the checks and before create_document, so the whole body has been
  // written when storage takes the path.
  temp.close();
  // A 413 that is already on the response is answered with the same message as one found here.
  // With a limit of 50 MB, that message reads "50 MB".
  if (too_large || res.status == 413) return refuse(res, 413, too_large_message(limit));
  if (write_failed) return refuse(res, 500, "保存上传文件失败");
  if (!has_file) return refuse(res, 400, "请先选择文件");
  form.file.path = temp.path();

  // The route is dispatched a second time, so authentication runs again and create_document gets a
  // full RequestContext. Its reply is wrapped with code 0.
  Route route{Method::post, kUploadPattern, {}, Access::signed_in, [&](RequestContext& ctx) {
                Reply reply = documents::create_document(ctx, store, form);
                return envelope(reply.status, reply.data, reply.message, 0);
              }};
  write_reply(res, dispatch_request(route, req, database, authenticate));
}

void content(const httplib::Request& req, httplib::Response& res, Database& database, const Authenticator& authenticate,
             const StorageStore& store) {
  // Ranges are answered here (and never applied to an error envelope); httplib must not apply its own.
  const_cast<httplib::Request&>(req).ranges.clear();
  std::optional<DocumentContent> found;
  Route route{Method::get, kContentPattern, {"id"}, Access::signed_in, [&](RequestContext& ctx) {
                // found is only set if the handler actually ran. An authentication failure or an
                // error thrown by open_document_content leaves it empty, and the reply is written
                // instead.
                found = documents::open_document_content(ctx, store);
                return RawReply{};
              }};
  RawReply reply = dispatch_request(route, req, database, authenticate);
  if (!found) return write_reply(res, reply);

  res.status = found->status;
  res.set_header("Content-Disposition", found->content_disposition);
  res.set_header("X-Content-Type-Options", "nosniff");
  res.set_header("Content-Security-Policy", std::string(documents::kContentSecurityPolicy));
  res.set_header("Accept-Ranges", "bytes");
  res.set_header("Cache-Control", "private, no-store");
  if (found->status == 206) res.set_header("Content-Range", documents::content_range(found->range, found->size));
  // An empty range is sent as an empty body with no content provider.
  if (found->range.length == 0) return res.set_content("", found->content_type);

  struct Stream {
    std::unique_ptr<documents::ObjectReader> reader;
    std::uint64_t first;
    std::vector<char> buffer = std::vector<char>(kChunk);
  };
  // The stream state is held by a shared_ptr, so the reader and its buffer outlive this function
  // while httplib calls the provider later.
  auto stream = std::make_shared<Stream>(Stream{std::move(found->reader), found->range.first});
  res.set_content_provider(
      found->range.length, found->content_type,
      [stream](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        try {
          std::size_t want = std::min(length, stream->buffer.size());
          // httplib's offset counts from the start of the body, so it is added to the range start.
          // For a range starting at 1000, offset 65536 reads from 66536.
          std::size_t got = stream->reader->read(stream->first + offset, {stream->buffer.data(), want});
          // A read of zero bytes, or a write to the sink that fails, ends the response early.
          return got > 0 && sink.write(stream->buffer.data(), got);
        } catch (const std::exception& error) {
          std::fprintf(stderr, "document content stream ended: %s\n", error.what());
          return false;
        }
      });
}

}  // namespace

void install_document_transfers(httplib::Server& server, Database& database, const Authenticator& authenticate,
                                const Config& config, const crypto::SecretBox& secrets) {
  // Both handlers share this one store. The database is captured by reference and must outlive the
  // server, while the authenticator is copied.
  auto store = std::make_shared<const StorageStore>(config, secrets);
  std::size_t limit = config.upload_limit;
  server.Post(R"(/api/v1/documents/upload)",
              [store, limit, &database, authenticate](const httplib::Request& req, httplib::Response& res,
                                                      const httplib::ContentReader& reader) {
                upload(req, res, reader, database, authenticate, *store, limit);
              });
  server.Get(R"(/api/v1/documents/([^/]+)/content)",
             [store, &database, authenticate](const httplib::Request& req, httplib::Response& res) {
               content(req, res, database, authenticate, *store);
             });
}

}  // namespace tarnwell
