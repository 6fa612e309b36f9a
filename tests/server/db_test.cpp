#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/db.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class DbTest : public ::testing::Test {
 protected:
  DbTest() : db_(dir_.path() / "test.db") {
    db_.script("CREATE TABLE notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL, due TEXT)");
  }
  std::int64_t count() {
    auto row = db_.query("SELECT COUNT(*) AS n FROM notes");
    row.step();
    return row.integer("n");
  }

  TempDir dir_;  // declared first: the connection opens a file inside it
  Connection db_;
};

TEST_F(DbTest, ReadsColumnsByTheirNameOrAlias) {
  db_.execute("INSERT INTO notes (title, due) VALUES (?, ?)", "first", nullptr);
  auto row = db_.query("SELECT n.due, n.title, n.id * 10 AS scaled FROM notes n");
  ASSERT_TRUE(row.step());
  EXPECT_EQ(row.text("title"), "first");
  EXPECT_EQ(row.integer("scaled"), 10);
  EXPECT_TRUE(row.is_null("due"));
  EXPECT_EQ(row.optional_text("due"), std::nullopt);
  EXPECT_EQ(row.optional_integer("scaled"), 10);
  EXPECT_THROW(row.text("missing"), DbError);
}

TEST_F(DbTest, SavepointUndoesOnlyItsOwnWritesUnlessReleased) {
  Transaction transaction(db_);
  db_.execute("INSERT INTO notes (title) VALUES ('outer')");
  {
    Savepoint kept(db_);
    db_.execute("INSERT INTO notes (title) VALUES ('kept')");
    {
      Savepoint dropped(db_);
      db_.execute("INSERT INTO notes (title) VALUES ('dropped')");
    }
    kept.release();
  }
  {
    Savepoint failed(db_);
    db_.execute("INSERT INTO notes (title) VALUES ('failed')");
    EXPECT_THROW(db_.execute("INSERT INTO notes (title) VALUES (NULL)"), DbError);
  }
  transaction.commit();

  std::vector<std::string> titles;
  auto rows = db_.query("SELECT title FROM notes ORDER BY id");
  while (rows.step()) titles.push_back(rows.text("title"));
  EXPECT_EQ(titles, (std::vector<std::string>{"outer", "kept"}));
}

TEST_F(DbTest, SavepointOutsideATransactionCommitsOnRelease) {
  {
    Savepoint savepoint(db_);
    db_.execute("INSERT INTO notes (title) VALUES ('alone')");
    savepoint.release();
  }
  {
    Savepoint abandoned(db_);
    db_.execute("INSERT INTO notes (title) VALUES ('gone')");
  }
  EXPECT_EQ(count(), 1);
}

TEST_F(DbTest, RepeatedStatementsAreCompiledOnce) {
  std::size_t before = db_.compiled_statements();
  for (int i = 0; i < 50; ++i) {
    db_.execute("INSERT INTO notes (title, due) VALUES (?, ?)", "note " + std::to_string(i),
                i % 2 ? std::optional<std::string>("soon") : std::nullopt);
  }
  EXPECT_EQ(db_.compiled_statements() - before, 1u);
  // The same text in use twice at once gets a second statement; both read their own rows.
  auto outer = db_.query("SELECT title FROM notes WHERE id = ?", 1);
  auto inner = db_.query("SELECT title FROM notes WHERE id = ?", 2);
  ASSERT_TRUE(outer.step());
  ASSERT_TRUE(inner.step());
  EXPECT_EQ(outer.text("title"), "note 0");
  EXPECT_EQ(inner.text("title"), "note 1");
  // A reused statement starts with no bindings left from its last use.
  EXPECT_EQ(count(), 50);
}

// A writer waiting for another connection's write lock sleeps until it is let go rather than
// waking every fraction of a millisecond to poll.
TEST_F(DbTest, AWaitingWriterSleepsUntilTheLockIsReleased) {
  constexpr auto kHeld = std::chrono::milliseconds(300);
  Connection holder(dir_.path() / "test.db");
  Transaction held(holder);
  holder.execute("INSERT INTO notes (title) VALUES ('held')");
  std::atomic<long> wakeups = -1;
  std::chrono::steady_clock::time_point written;
  std::thread writer([&] {
    Connection waiting(dir_.path() / "test.db");
    rusage before{}, after{};
    getrusage(RUSAGE_THREAD, &before);
    waiting.execute("INSERT INTO notes (title) VALUES ('waited')");
    written = std::chrono::steady_clock::now();
    getrusage(RUSAGE_THREAD, &after);
    wakeups = (after.ru_nvcsw - before.ru_nvcsw) + (after.ru_nivcsw - before.ru_nivcsw);
  });
  std::this_thread::sleep_for(kHeld);
  held.commit();
  auto released = std::chrono::steady_clock::now();
  writer.join();
  EXPECT_EQ(count(), 2);
  EXPECT_LT(wakeups, 30);                                         // polling every 0.1–0.5 ms wakes hundreds of times
  EXPECT_LT(written - released, std::chrono::milliseconds(500));  // goes on soon after the commit
}

}  // namespace
}  // namespace tarnwell::test
