#include "core/text_index.hpp"

#include <string>

#include "core/db.hpp"

namespace tarnwell {

namespace {

// Every pair of neighbouring characters is a token, so a text of n characters gives n - 1 tokens at
// consecutive positions, and a quoted query phrase of k >= 2 characters matches exactly where the
// text contains it. Trigrams could not answer two-character queries from the index at all.

int next_character(const char* text, int size, int at) {
  ++at;
  while (at < size && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
  return at;
}

// Latin letters match in either case; other scripts as they are.
const std::string& folded(std::string& buffer, const char* text, int size) {
  buffer.assign(text, static_cast<std::size_t>(size));
  for (char& c : buffer) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return buffer;
}

int create(void*, const char**, int argument_count, Fts5Tokenizer** out) {
  if (argument_count != 0) return SQLITE_ERROR;
  // Stateless: any non-null handle will do.
  static int handle = 0;
  *out = reinterpret_cast<Fts5Tokenizer*>(&handle);
  return SQLITE_OK;
}

void destroy(Fts5Tokenizer*) {}

int tokenize(Fts5Tokenizer*, void* context, int, const char* text, int size,
             int (*emit)(void*, int, const char*, int, int, int)) {
  std::string buffer;
  int first = 0;
  int second = next_character(text, size, first);
  while (second < size) {
    const int end = next_character(text, size, second);
    const std::string& token = folded(buffer, text + first, end - first);
    if (int rc = emit(context, 0, token.data(), static_cast<int>(token.size()), first, end); rc != SQLITE_OK) {
      return rc;
    }
    first = second;
    second = end;
  }
  return SQLITE_OK;
}

fts5_api* fts5_of(sqlite3* db) {
  fts5_api* api = nullptr;
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT fts5(?1)", -1, &statement, nullptr) == SQLITE_OK) {
    sqlite3_bind_pointer(statement, 1, static_cast<void*>(&api), "fts5_api_ptr", nullptr);
    sqlite3_step(statement);
  }
  sqlite3_finalize(statement);
  return api;
}

}  // namespace

void register_bigram_tokenizer(sqlite3* db) {
  fts5_api* api = fts5_of(db);
  static fts5_tokenizer tokenizer{create, destroy, tokenize};
  if (api == nullptr || api->xCreateTokenizer(api, "bigram", nullptr, &tokenizer, nullptr) != SQLITE_OK) {
    throw DbError(SQLITE_ERROR, "SQLite has no full-text search (FTS5)");
  }
}

}  // namespace tarnwell
