// The "bigram" full-text tokenizer: substring search over any text, Chinese included, from two characters up.
#pragma once
#include <sqlite3.h>

namespace tarnwell {

// Registers the tokenizer on one connection; every connection that writes indexed records needs it.
void register_bigram_tokenizer(sqlite3* db);

}  // namespace tarnwell
