#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tarnwell::test
