// The numbered schema migrations compiled into the service.
#pragma once
#include <string_view>
#include <vector>

namespace tarnwell {

// One numbered schema change; applied once, in order, inside a transaction.
struct Migration {
  int version;
  std::string_view name;
  std::string_view sql;
};

// The migrations compiled from server/migrations.
const std::vector<Migration>& embedded_migrations();

}  // namespace tarnwell
