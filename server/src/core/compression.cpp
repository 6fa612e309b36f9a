/*
 * Picks a response encoding from an Accept-Encoding header, compresses whole buffers with gzip or
 * brotli at a high level, and streams gzip through GzipWriter at the fastest level.
 * accepted_encoding walks the header through accepts and entry_accepts, and compress_best
 * dispatches to gzip_best or brotli_best. Both throw std::runtime_error when the library call
 * fails. A GzipWriter keeps one z_stream for its whole life: give points it at input, take drains
 * compressed bytes, and write loops the two to append onto a string.
 */
#include "core/compression.hpp"

#include <brotli/encode.h>

#include <algorithm>
#include <stdexcept>

namespace tarnwell {

namespace {

constexpr int kGzipWindow = 15 + 16;  // zlib's marker for a gzip header
constexpr int kMemoryLevel = 8;

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  // Compares byte by byte after lowercasing, so the lengths must match: "GZip" equals "gzip", but
  // "gzip2" does not.
  return std::ranges::equal(a, b, [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

// Whether one comma-separated entry ("gzip;q=0.5") names `coding` with a weight above zero.
bool entry_accepts(std::string_view entry, std::string_view coding) {
  // Without a ';' the whole entry is the coding name, because substr(0, npos) takes everything.
  std::size_t semicolon = entry.find(';');
  if (!equals_ignoring_case(trimmed(entry.substr(0, semicolon)), coding)) return false;
  if (semicolon == std::string_view::npos) return true;
  std::string_view parameter = trimmed(entry.substr(semicolon + 1));
  // Any parameter other than q leaves the coding accepted.
  if (!parameter.starts_with("q=") && !parameter.starts_with("Q=")) return true;
  std::string_view weight = parameter.substr(2);
  // No number is parsed: the weight counts as above zero when any digit 1 to 9 appears, so "0.5"
  // and "1" accept while "0" and "0.000" refuse.
  return std::ranges::any_of(weight, [](char c) { return c >= '1' && c <= '9'; });
}

bool accepts(std::string_view header, std::string_view coding) {
  while (!header.empty()) {
    // Each comma-separated piece is tried in turn and the first accepting piece wins; an empty
    // header yields false.
    std::size_t comma = header.find(',');
    if (entry_accepts(header.substr(0, comma), coding)) return true;
    if (comma == std::string_view::npos) break;
    header.remove_prefix(comma + 1);
  }
  return false;
}

std::string gzip_best(std::string_view data) {
  z_stream stream{};
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, kGzipWindow, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip setup failed");
  }
  // deflateBound sizes the buffer for the worst case, so a single Z_FINISH call can write the
  // whole stream.
  std::string out(deflateBound(&stream, data.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  int result = deflate(&stream, Z_FINISH);
  // The output is trimmed and the stream freed before the result is checked, so the throw below
  // leaks nothing.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("gzip failed");
  return out;
}

std::string brotli_best(std::string_view data) {
  constexpr int kQuality = 9;  // near the best size at a small fraction of level 11's time
  std::size_t size = BrotliEncoderMaxCompressedSize(data.size());
  std::string out(size, '\0');
  if (!BrotliEncoderCompress(kQuality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, data.size(),
                             reinterpret_cast<const uint8_t*>(data.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data()))) {
    throw std::runtime_error("brotli failed");
  }
  out.resize(size);
  return out;
}

}  // namespace

ContentEncoding accepted_encoding(std::string_view accept_encoding, bool offer_br) {
  // br wins only when the caller offers it and the header accepts it: "gzip, br;q=0" with offer_br
  // gives gzip, and a header naming neither gives identity.
  if (offer_br && accepts(accept_encoding, "br")) return ContentEncoding::br;
  if (accepts(accept_encoding, "gzip")) return ContentEncoding::gzip;
  return ContentEncoding::identity;
}

std::string_view encoding_name(ContentEncoding encoding) {
  switch (encoding) {
    case ContentEncoding::gzip: return "gzip";
    case ContentEncoding::br: return "br";
    case ContentEncoding::identity: break;
  }
  return {};
}

std::string compress_best(std::string_view data, ContentEncoding encoding) {
  switch (encoding) {
    case ContentEncoding::gzip: return gzip_best(data);
    case ContentEncoding::br: return brotli_best(data);
    case ContentEncoding::identity: break;
  }
  return std::string(data);
}

GzipWriter::GzipWriter() {
  if (deflateInit2(&stream_, Z_BEST_SPEED, Z_DEFLATED, kGzipWindow, kMemoryLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("gzip setup failed");
  }
}

GzipWriter::~GzipWriter() { deflateEnd(&stream_); }

// Only pointers are stored, not a copy, so the bytes must outlive the take calls that consume
// them.
void GzipWriter::give(std::string_view data, bool last) {
  stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream_.avail_in = static_cast<uInt>(data.size());
  last_ = last;
}

std::size_t GzipWriter::take(char* out, std::size_t size) {
  if (finished_) return 0;
  stream_.next_out = reinterpret_cast<Bytef*>(out);
  stream_.avail_out = static_cast<uInt>(size);
  // Z_NO_FLUSH lets zlib keep input buffered without emitting it; only Z_FINISH forces everything
  // out and writes the gzip trailer.
  int result = deflate(&stream_, last_ ? Z_FINISH : Z_NO_FLUSH);
  if (result == Z_STREAM_ERROR) throw std::runtime_error("gzip failed");
  finished_ = result == Z_STREAM_END;
  return size - stream_.avail_out;
}

void GzipWriter::write(std::string_view data, bool last, std::string& out) {
  give(data, last);
  // With last the loop runs until the trailer is written; otherwise it stops once all input is
  // consumed, even though zlib may still hold some of it back.
  char buffer[16 * 1024];
  while (last ? !finished_ : stream_.avail_in > 0) out.append(buffer, take(buffer, sizeof buffer));
}

}  // namespace tarnwell
