// Content encodings: which one a client accepts, one-shot compression and a streaming gzip writer.
#pragma once
#include <zlib.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

enum class ContentEncoding { identity, gzip, br };

// The best encoding an Accept-Encoding header allows among `offered` (br before gzip); "q=0"
// refuses a coding.
ContentEncoding accepted_encoding(std::string_view accept_encoding, bool offer_br);
// The Content-Encoding value; empty for identity.
std::string_view encoding_name(ContentEncoding encoding);

// The whole of `data` compressed at the best level (for files compressed once and kept).
std::string compress_best(std::string_view data, ContentEncoding encoding);

// Gzip written piece by piece at the fastest level, for answers produced as they are sent.
class GzipWriter {
 public:
  GzipWriter();
  ~GzipWriter();
  GzipWriter(const GzipWriter&) = delete;
  GzipWriter& operator=(const GzipWriter&) = delete;

  // Hands over the next plain bytes, which must stay put until needs_input(); `last` closes the
  // gzip member once they are compressed.
  void give(std::string_view data, bool last);
  bool needs_input() const { return stream_.avail_in == 0 && !last_; }
  // Compresses into `out` as far as it goes; answers the bytes written.
  std::size_t take(char* out, std::size_t size);
  bool finished() const { return finished_; }

  // Compresses `data` onto the end of `out`; `last` closes the gzip member.
  void write(std::string_view data, bool last, std::string& out);

 private:
  z_stream stream_{};
  bool last_ = false;
  bool finished_ = false;
};

}  // namespace tarnwell
