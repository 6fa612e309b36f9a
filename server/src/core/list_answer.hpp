// List answers written row by row as the client reads them, never held whole.
#pragma once
#include <functional>
#include <string>

#include "core/db.hpp"
#include "core/http.hpp"

namespace tarnwell {

// Appends the JSON object of the statement's current row.
using RowText = std::function<void(const Statement& row, std::string& out)>;

// The envelope {"code":0,"data":[rows…],"message":"成功"} of a statement prepared on ctx.db()
// with its parameters bound. The first row is read here, so a failing query still answers a
// plain error; the rest are read while the answer goes out, on the request's connection, which
// the answer keeps until it is done. Memory stays about one network chunk whatever the row count.
RawReply list_answer(RequestContext& ctx, Statement statement, RowText row_text);

}  // namespace tarnwell
