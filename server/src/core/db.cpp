#include "core/db.hpp"

#include <chrono>
#include <thread>

#include "core/migrations.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

[[noreturn]] void fail(sqlite3* db, int code) { throw DbError(code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)); }

// Another connection of this service holds the write lock, usually for a few milliseconds.
// SQLite's own busy timeout sleeps in steps of up to 100 ms; polling briefly keeps write
// latency close to the commit time. Gives up after about ten seconds.
int wait_for_lock(void*, int attempt) {
  constexpr int kMaxAttempts = 20000;
  if (attempt >= kMaxAttempts) return 0;
  std::this_thread::sleep_for(std::chrono::microseconds(attempt < 50 ? 100 : 500));
  return 1;
}

}  // namespace

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db), stmt_(nullptr) {
  int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
  if (rc != SQLITE_OK) fail(db, rc);
}

Statement::~Statement() { sqlite3_finalize(stmt_); }

Statement::Statement(Statement&& other) noexcept : db_(other.db_), stmt_(other.stmt_) { other.stmt_ = nullptr; }

void Statement::bind(int index, const DbValue& value) {
  int rc = std::visit(
      [&](const auto& v) -> int {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::nullptr_t>) {
          return sqlite3_bind_null(stmt_, index);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
          return sqlite3_bind_int64(stmt_, index, v);
        } else if constexpr (std::is_same_v<T, double>) {
          return sqlite3_bind_double(stmt_, index, v);
        } else {
          return sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
      },
      value);
  if (rc != SQLITE_OK) fail(db_, rc);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(db_, rc);
}

int Statement::index_of(std::string_view column) const {
  int count = sqlite3_column_count(stmt_);
  for (int i = 0; i < count; ++i) {
    if (column == sqlite3_column_name(stmt_, i)) return i;
  }
  throw DbError(SQLITE_RANGE, "no column named " + std::string(column));
}

bool Statement::is_null(std::string_view column) const {
  return sqlite3_column_type(stmt_, index_of(column)) == SQLITE_NULL;
}

std::int64_t Statement::integer(std::string_view column) const { return sqlite3_column_int64(stmt_, index_of(column)); }

std::string Statement::text(std::string_view column) const {
  int index = index_of(column);
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
  if (!data) return {};
  return std::string(data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
}

std::optional<std::string> Statement::optional_text(std::string_view column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optional_integer(std::string_view column) const {
  if (is_null(column)) return std::nullopt;
  return integer(column);
}

Connection::Connection(const std::filesystem::path& file) {
  int rc =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw DbError(rc, message);
  }
  sqlite3_busy_handler(db_, wait_for_lock, nullptr);
  // Extended codes tell a deleted parent record (a race) from other constraint failures.
  sqlite3_extended_result_codes(db_, 1);
  try {
    // Acknowledged writes must survive a power cut: WAL with a full sync on commit.
    script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
  } catch (const DbError&) {
    // No destructor runs for a constructor that throws.
    sqlite3_close(db_);
    throw;
  }
}

Connection::~Connection() { sqlite3_close(db_); }

void Connection::script(const std::string& sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DbError(rc, message);
  }
}

Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.script("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (done_) return;
  try {
    connection_.script("ROLLBACK");
  } catch (const DbError&) {
    // The transaction is already gone (SQLite rolls back on some errors itself).
  }
}

void Transaction::commit() {
  connection_.script("COMMIT");
  done_ = true;
}

Savepoint::Savepoint(Connection& connection) : connection_(connection) {
  connection_.script("SAVEPOINT tarnwell_savepoint");
}

Savepoint::~Savepoint() {
  if (done_) return;
  try {
    // Nested savepoints share the name; both statements act on the innermost one.
    connection_.script("ROLLBACK TO tarnwell_savepoint; RELEASE tarnwell_savepoint");
  } catch (const DbError&) {
    // The enclosing transaction is already gone (SQLite rolls back on some errors itself).
  }
}

void Savepoint::release() {
  connection_.script("RELEASE tarnwell_savepoint");
  done_ = true;
}

void PartialUpdate::set(const char* column, DbValue value) {
  assignments_ += std::string(assignments_.empty() ? "" : ", ") + column + " = ?";
  values_.push_back(std::move(value));
}

void PartialUpdate::run(Connection& db, const char* table, std::int64_t id) {
  if (empty()) return;
  set("updated_at", iso_now());
  Statement statement = db.prepare(std::string("UPDATE ") + table + " SET " + assignments_ + " WHERE id = ?");
  int index = 1;
  for (const DbValue& value : values_) statement.bind(index++, value);
  statement.bind(index, id);
  while (statement.step()) {
  }
}

Database::Database(std::filesystem::path file, const std::function<void()>& before_migrating) : file_(std::move(file)) {
  auto connection = std::make_unique<Connection>(file_);
  migrate(*connection, before_migrating);
  idle_.push_back(std::move(connection));
}

Database::Lease Database::acquire() {
  {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return Lease(*this, std::move(connection));
    }
  }
  return Lease(*this, std::make_unique<Connection>(file_));
}

void Database::give_back(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

void Database::migrate(Connection& connection, const std::function<void()>& before_migrating) {
  connection.script(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  if (before_migrating) {
    auto applied = connection.query("SELECT count(*) AS n FROM schema_migrations");
    applied.step();
    auto count = static_cast<std::size_t>(applied.integer("n"));
    if (count > 0 && count < embedded_migrations().size()) before_migrating();
  }
  for (const Migration& migration : embedded_migrations()) {
    Transaction transaction(connection);
    auto applied = connection.query("SELECT 1 FROM schema_migrations WHERE version = ?", migration.version);
    if (applied.step()) continue;
    connection.script(std::string(migration.sql));
    connection.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)", migration.version,
                       migration.name, iso_now());
    transaction.commit();
  }
}

}  // namespace tarnwell
