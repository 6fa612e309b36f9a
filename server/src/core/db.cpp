/*
 * Wraps SQLite for the service. Database keeps a pool of Connections, and each Connection caches
 * its prepared statements by SQL text. It lends them out as Statement objects, which return to the
 * cache when destroyed. Transaction and Savepoint are scoped guards that roll back unless
 * committed or released. A writer blocked on the write lock sleeps in the busy handler until
 * LockReleases is notified, which the commit hook, Transaction::commit and the Transaction
 * destructor do. The constructor's first connection applies the embedded migrations before it
 * joins the pool.
 */
#include "core/db.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "core/migrations.hpp"
#include "core/text_index.hpp"
#include "core/timefmt.hpp"

namespace tarnwell {

namespace {

// Statements built from caller input (PartialUpdate's column lists) vary; this bounds the cache.
constexpr std::size_t kMaxIdleStatements = 256;

// Commits and rollbacks of this process, counted so that a writer waiting for the write lock
// sleeps until one happens instead of polling.
class LockReleases {
 public:
  static LockReleases& instance() {
    static LockReleases releases;
    return releases;
  }
  std::uint64_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  void notify() {
    {
      std::lock_guard lock(mutex_);
      ++count_;
    }
    changed_.notify_all();
  }
  // Returns once a release after `seen` happened, or after `limit` (other processes' writes).
  std::uint64_t wait_after(std::uint64_t seen, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    // The predicate returns at once when a release already happened after `seen` was recorded, and
    // it ignores spurious wakeups.
    changed_.wait_for(lock, limit, [&] { return count_ != seen; });
    return count_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t count_ = 0;
};

// Another connection holds the write lock, usually for a few milliseconds: retry when it is let
// go. Writers in other processes are not seen, so the wait is also cut short now and then.
// Gives up after about ten seconds.
int wait_for_lock(void* seen_releases, int attempt) {
  // 200 waits of at most 50 ms each give the roughly ten-second ceiling; any local release ends a
  // wait early.
  constexpr auto kRecheck = std::chrono::milliseconds(50);
  constexpr int kMaxWaits = 200;
  auto& seen = *static_cast<std::uint64_t*>(seen_releases);
  // The first busy call only records the current count and retries at once. A release that lands
  // between that attempt and the next call's wait is then seen and not slept through.
  if (attempt == 0) {
    seen = LockReleases::instance().count();
    return 1;
  }
  // Returning 0 makes SQLite stop retrying, so the statement fails with SQLITE_BUSY, which
  // dispatch answers with 503.
  if (attempt > kMaxWaits) return 0;
  seen = LockReleases::instance().wait_after(seen, kRecheck);
  return 1;
}

// Replaces SQLite's own checkpoint hook (which sqlite3_wal_hook displaces) and tells waiting
// writers that the lock is free.
int on_commit(void*, sqlite3* db, const char* name, int wal_pages) {
  // Once the WAL holds 1000 pages, a passive checkpoint copies what it can back into the database
  // without waiting for readers.
  constexpr int kCheckpointPages = 1000;
  if (wal_pages >= kCheckpointPages) sqlite3_wal_checkpoint_v2(db, name, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
  LockReleases::instance().notify();
  return SQLITE_OK;
}

}  // namespace

Statement::~Statement() {
  // A moved-from statement has a null handle and gives nothing back.
  if (stmt_) owner_->give_back(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : owner_(other.owner_),
      stmt_(std::exchange(other.stmt_, nullptr)),
      names_(std::move(other.names_)),
      next_column_(other.next_column_) {}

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
          // SQLITE_TRANSIENT makes SQLite copy the text, so the DbValue may go away once bind
          // returns.
          return sqlite3_bind_text(stmt_, index, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        }
      },
      value);
  if (rc != SQLITE_OK) owner_->fail(rc);
}

bool Statement::step() {
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // fail is [[noreturn]], so any other result code throws DbError here.
  owner_->fail(rc);
}

int Statement::index_of(std::string_view column) const {
  // Names are read on the first lookup; the views point at names SQLite keeps for the statement.
  if (names_.empty()) {
    int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) names_.emplace_back(sqlite3_column_name(stmt_, i));
  }
  std::size_t index = next_column_;
  // The search starts after the last hit and wraps around. For example, with columns id, name and
  // updated_at, reading name sets next_column_ to 2, so updated_at matches on the first try, and a
  // later lookup of id wraps to 0. With duplicate names, the first match from the start position
  // wins.
  for (std::size_t tried = 0; tried < names_.size(); ++tried, ++index) {
    if (index == names_.size()) index = 0;
    if (names_[index] == column) {
      next_column_ = index + 1;
      return static_cast<int>(index);
    }
  }
  throw DbError(SQLITE_RANGE, "no column named " + std::string(column));
}

bool Statement::is_null(std::string_view column) const {
  return sqlite3_column_type(stmt_, index_of(column)) == SQLITE_NULL;
}

std::int64_t Statement::integer(std::string_view column) const { return integer(index_of(column)); }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }

std::string Statement::text(std::string_view column) const { return std::string(text_view(column)); }

std::string_view Statement::text_view(std::string_view column) const { return text_view(index_of(column)); }

std::string_view Statement::text_view(int column) const {
  const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
  // A NULL column yields a null pointer, reported as an empty view.
  if (!data) return {};
  // The byte count is read after the text conversion, so it matches the text form of the value.
  return {data, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, column))};
}

std::optional<std::string_view> Statement::optional_text_view(std::string_view column) const {
  return optional_text_view(index_of(column));
}

std::optional<std::string_view> Statement::optional_text_view(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return text_view(column);
}

std::optional<std::string> Statement::optional_text(std::string_view column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optional_integer(std::string_view column) const {
  return optional_integer(index_of(column));
}

std::optional<std::int64_t> Statement::optional_integer(int column) const {
  if (sqlite3_column_type(stmt_, column) == SQLITE_NULL) return std::nullopt;
  return integer(column);
}

Connection::Connection(const std::filesystem::path& file) {
  int rc =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    // db_ can still be null when SQLite could not allocate the handle, so the message then comes
    // from the result code.
    std::string message = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    sqlite3_close(db_);
    throw DbError(rc, message);
  }
  // Each connection passes its own seen_releases_, so busy handlers of different connections keep
  // separate counts.
  sqlite3_busy_handler(db_, wait_for_lock, &seen_releases_);
  sqlite3_wal_hook(db_, on_commit, nullptr);
  // Extended codes tell a deleted parent record (a race) from other constraint failures.
  sqlite3_extended_result_codes(db_, 1);
  try {
    // Acknowledged writes must survive a power cut: WAL with a full sync on commit.
    script("PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    register_bigram_tokenizer(db_);
  } catch (const DbError&) {
    // No destructor runs for a constructor that throws.
    sqlite3_close(db_);
    throw;
  }
}

Connection::~Connection() {
  for (auto& [sql, statements] : idle_statements_)
    for (sqlite3_stmt* stmt : statements) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

Statement Connection::prepare(std::string_view sql) {
  // TextHash and std::equal_to<> allow lookup by string_view without building a std::string key.
  if (auto found = idle_statements_.find(sql); found != idle_statements_.end() && !found->second.empty()) {
    sqlite3_stmt* stmt = found->second.back();
    found->second.pop_back();
    --idle_count_;
    return Statement(*this, stmt);
  }
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (rc != SQLITE_OK) fail(rc);
  // Only fresh compiles are counted; cache hits leave compiled_ unchanged.
  ++compiled_;
  return Statement(*this, stmt);
}

void Connection::give_back(sqlite3_stmt* stmt) {
  // Reset and cleared bindings let the next borrower start from the first row with no old values
  // bound.
  sqlite3_reset(stmt);
  sqlite3_clear_bindings(stmt);
  const char* sql = sqlite3_sql(stmt);
  // idle_count_ counts idle statements across all texts. Past 256 of them, or when SQLite has no
  // text for the statement, it is finalized instead of cached.
  if (idle_count_ >= kMaxIdleStatements || !sql) {
    sqlite3_finalize(stmt);
    return;
  }
  idle_statements_[sql].push_back(stmt);
  ++idle_count_;
}

void Connection::fail(int code) const { throw DbError(code, sqlite3_errmsg(db_)); }

void Connection::script(const std::string& sql) {
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    std::string message = error ? error : sqlite3_errstr(rc);
    sqlite3_free(error);
    throw DbError(rc, message);
  }
}

// The write lock is taken here, so a blocked begin waits in wait_for_lock rather than a later
// write failing.
Transaction::Transaction(Connection& connection) : connection_(connection) { connection_.execute("BEGIN IMMEDIATE"); }

Transaction::~Transaction() {
  if (done_) return;
  try {
    connection_.execute("ROLLBACK");
  } catch (const DbError&) {
    // The transaction is already gone (SQLite rolls back on some errors itself).
  }
  // Notified even when ROLLBACK failed, since waiting writers may now get the lock.
  LockReleases::instance().notify();
}

void Transaction::commit() {
  connection_.execute("COMMIT");
  done_ = true;
  LockReleases::instance().notify();  // a commit without changes passes no commit hook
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
  // Each call appends one placeholder, e.g. set("title", ...) then set("done", ...) gives "title =
  // ?, done = ?" with two values.
  assignments_ += std::string(assignments_.empty() ? "" : ", ") + column + " = ?";
  values_.push_back(std::move(value));
}

void PartialUpdate::run(Connection& db, const char* table, std::int64_t id) {
  if (empty()) return;
  set("updated_at", iso_now());
  // Each distinct set of columns gives a distinct SQL text and cache entry, which
  // kMaxIdleStatements bounds.
  Statement statement = db.prepare(std::string("UPDATE ") + table + " SET " + assignments_ + " WHERE id = ?");
  int index = 1;
  for (const DbValue& value : values_) statement.bind(index++, value);
  // After the loop index is values_.size() + 1, the placeholder of the WHERE id.
  statement.bind(index, id);
  while (statement.step()) {
  }
}

// The first connection creates or migrates the schema before any request can borrow one, then
// becomes the first idle connection.
Database::Database(std::filesystem::path file, const std::function<void()>& before_migrating) : file_(std::move(file)) {
  auto connection = std::make_unique<Connection>(file_);
  migrate(*connection, before_migrating);
  idle_.push_back(std::move(connection));
}

Database::Lease Database::acquire() { return Lease(*this, take()); }

std::shared_ptr<Connection> Database::acquire_shared() {
  // The deleter puts the connection back into this pool, so the Database must outlive every such
  // pointer.
  return std::shared_ptr<Connection>(
      take().release(), [this](Connection* connection) { give_back(std::unique_ptr<Connection>(connection)); });
}

std::unique_ptr<Connection> Database::take() {
  {
    // The mutex guards only idle_. When none is idle, a new connection is opened outside the lock,
    // so the pool grows to as many connections as are in use at once.
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto connection = std::move(idle_.back());
      idle_.pop_back();
      return connection;
    }
  }
  return std::make_unique<Connection>(file_);
}

void Database::give_back(std::unique_ptr<Connection> connection) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
}

void Database::migrate(Connection& connection, const std::function<void()>& before_migrating) {
  connection.script(
      "CREATE TABLE IF NOT EXISTS schema_migrations ("
      " version INTEGER PRIMARY KEY, name TEXT NOT NULL, applied_at TEXT NOT NULL)");
  // before_migrating runs only when some but not all migrations are recorded. For example, 3 of 5
  // applied runs it, while 0 (a new store) or 5 skips it.
  if (before_migrating) {
    auto applied = connection.query("SELECT count(*) AS n FROM schema_migrations");
    applied.step();
    auto count = static_cast<std::size_t>(applied.integer("n"));
    if (count > 0 && count < embedded_migrations().size()) before_migrating();
  }
  for (const Migration& migration : embedded_migrations()) {
    // Each migration runs in its own transaction. A failing migration is rolled back while earlier
    // ones stay committed, and the applied check is made under the write lock.
    Transaction transaction(connection);
    auto applied = connection.query("SELECT 1 FROM schema_migrations WHERE version = ?", migration.version);
    // An already applied migration leaves its empty transaction to the destructor's rollback.
    if (applied.step()) continue;
    connection.script(std::string(migration.sql));
    connection.execute("INSERT INTO schema_migrations (version, name, applied_at) VALUES (?, ?, ?)", migration.version,
                       migration.name, iso_now());
    transaction.commit();
  }
}

}  // namespace tarnwell
