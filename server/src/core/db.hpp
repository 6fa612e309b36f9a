// SQLite connections, statements with bound parameters, transactions and the connection pool.
#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tarnwell {

class DbError : public std::runtime_error {
 public:
  DbError(int code, const std::string& what) : std::runtime_error(what), code_(code) {}
  int code() const { return code_; }
  bool is_constraint() const { return (code_ & 0xff) == SQLITE_CONSTRAINT; }

 private:
  int code_;
};

using DbValue = std::variant<std::nullptr_t, std::int64_t, double, std::string>;

template <class T>
DbValue to_db_value(const T& value) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return nullptr;
  } else if constexpr (std::is_same_v<T, bool>) {
    return std::int64_t{value ? 1 : 0};
  } else if constexpr (std::is_integral_v<T>) {
    return static_cast<std::int64_t>(value);
  } else if constexpr (std::is_floating_point_v<T>) {
    return static_cast<double>(value);
  } else if constexpr (std::is_same_v<T, DbValue>) {
    return value;
  } else if constexpr (requires {
                         value.has_value();
                         *value;
                       }) {
    return value ? to_db_value(*value) : DbValue{nullptr};
  } else {
    return std::string(std::string_view(value));
  }
}

class Connection;

// A prepared statement; every value reaches SQLite as a bound parameter. Made by
// Connection::prepare, which hands it back to the connection's cache when it goes.
class Statement {
 public:
  ~Statement();
  Statement(Statement&& other) noexcept;
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& operator=(Statement&&) = delete;

  void bind(int index, const DbValue& value);
  template <class... Args>
  Statement& bind_all(const Args&... args) {
    int index = 1;
    (bind(index++, to_db_value(args)), ...);
    return *this;
  }

  // Advances to the next row; false when the statement is done.
  bool step();

  // Columns of the current row, by the name the query gives them (its alias, or the bare column
  // name); an unknown name is a programming error and throws.
  bool is_null(std::string_view column) const;
  std::int64_t integer(std::string_view column) const;
  std::string text(std::string_view column) const;
  std::optional<std::string> optional_text(std::string_view column) const;
  std::optional<std::int64_t> optional_integer(std::string_view column) const;
  // The text without a copy; valid until the next step. Empty for NULL.
  std::string_view text_view(std::string_view column) const;
  std::optional<std::string_view> optional_text_view(std::string_view column) const;
  // The same by position in the query's column list, for rows read on a list's hot path.
  std::int64_t integer(int column) const;
  std::optional<std::int64_t> optional_integer(int column) const;
  std::string_view text_view(int column) const;
  std::optional<std::string_view> optional_text_view(int column) const;

 private:
  friend class Connection;
  Statement(Connection& owner, sqlite3_stmt* stmt) : owner_(&owner), stmt_(stmt) {}
  int index_of(std::string_view column) const;

  Connection* owner_;
  sqlite3_stmt* stmt_;
  // Column names, read once; lookups start after the last hit since columns are mostly read in order.
  mutable std::vector<std::string_view> names_;
  mutable std::size_t next_column_ = 0;
};

class Connection {
 public:
  explicit Connection(const std::filesystem::path& file);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // A statement compiled once per connection and reused while the same text comes again.
  Statement prepare(std::string_view sql);

  template <class... Args>
  Statement query(std::string_view sql, const Args&... args) {
    Statement statement = prepare(sql);
    statement.bind_all(args...);
    return statement;
  }

  // Runs a statement that returns no rows; answers the number of changed rows.
  template <class... Args>
  int execute(std::string_view sql, const Args&... args) {
    Statement statement = query(sql, args...);
    while (statement.step()) {
    }
    return sqlite3_changes(db_);
  }

  // Runs a fixed script without parameters (schema, pragmas).
  void script(const std::string& sql);
  std::int64_t last_insert_id() const { return sqlite3_last_insert_rowid(db_); }
  // How many statements this connection has compiled so far.
  std::size_t compiled_statements() const { return compiled_; }

 private:
  friend class Statement;
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  [[noreturn]] void fail(int code) const;
  void give_back(sqlite3_stmt* stmt);

  sqlite3* db_ = nullptr;
  std::size_t compiled_ = 0;
  // Idle compiled statements by their text (one text may be in use twice at once).
  std::unordered_map<std::string, std::vector<sqlite3_stmt*>, TextHash, std::equal_to<>> idle_statements_;
  std::size_t idle_count_ = 0;
  std::uint64_t seen_releases_ = 0;  // the busy handler's note of the last lock release it saw
};

// BEGIN IMMEDIATE takes the write lock up front so concurrent writers wait on the busy timeout
// instead of failing on a lock upgrade; rolls back unless committed.
class Transaction {
 public:
  explicit Transaction(Connection& connection);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& connection_;
  bool done_ = false;
};

// A nested unit inside a transaction: undoes its own writes unless released, and leaves the
// enclosing transaction going either way.
class Savepoint {
 public:
  explicit Savepoint(Connection& connection);
  ~Savepoint();
  Savepoint(const Savepoint&) = delete;
  Savepoint& operator=(const Savepoint&) = delete;
  void release();

 private:
  Connection& connection_;
  bool done_ = false;
};

// Runs "UPDATE <table> SET ..., updated_at = ? WHERE id = ?" for the assignments collected;
// table and column names come from the caller's code only, values are bound.
class PartialUpdate {
 public:
  void set(const char* column, DbValue value);
  bool empty() const { return values_.empty(); }
  // Does nothing when no column was set.
  void run(Connection& db, const char* table, std::int64_t id);

 private:
  std::string assignments_;
  std::vector<DbValue> values_;
};

// A pool of connections to one database file; each request borrows one.
class Database {
 public:
  // before_migrating runs once when a store that already has a schema is about to be changed.
  explicit Database(std::filesystem::path file, const std::function<void()>& before_migrating = {});

  class Lease {
   public:
    Lease(Database& owner, std::unique_ptr<Connection> connection)
        : owner_(owner), connection_(std::move(connection)) {}
    ~Lease() { owner_.give_back(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;
    Connection& operator*() { return *connection_; }
    Connection* operator->() { return connection_.get(); }

   private:
    Database& owner_;
    std::unique_ptr<Connection> connection_;
  };

  Lease acquire();
  // A pooled connection that goes back to the pool when its last owner lets go.
  std::shared_ptr<Connection> acquire_shared();

 private:
  std::unique_ptr<Connection> take();
  void give_back(std::unique_ptr<Connection> connection);
  void migrate(Connection& connection, const std::function<void()>& before_migrating);

  std::filesystem::path file_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> idle_;
};

}  // namespace tarnwell
