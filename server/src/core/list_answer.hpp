// List answers written row by row as the client reads them, never held whole.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/db.hpp"
#include "core/http.hpp"

namespace tarnwell {

// Appends the JSON object of the statement's current row, or nothing to leave the row out.
using RowText = std::function<void(const Statement& row, std::string& out)>;

// Rows whose object the JSON library builds, written as the envelope would write it.
RowText json_rows(std::function<json(const Statement& row)> row_json);

// The envelope {"code":0,"data":[rows…],"message":"成功"} of a statement prepared on ctx.db()
// with its parameters bound. The first row is read here, so a failing query still answers a
// plain error; the rest are read while the answer goes out, on the request's connection, which
// the answer keeps until it is done. Memory stays about one network chunk whatever the row count.
RawReply list_answer(RequestContext& ctx, Statement statement, RowText row_text);

// Rows split into named arrays by one column: {"code":0,"data":{"<key>":[rows…],…},"message":"成功"}.
// Every key appears, empty or not; keys come in byte order (as the JSON library sorts them) and
// the statement orders its rows by `column` in that same order.
struct ListGroups {
  std::string_view column;
  std::vector<std::string_view> keys;
};
RawReply grouped_list_answer(RequestContext& ctx, Statement statement, RowText row_text, ListGroups groups);

}  // namespace tarnwell
