/*
 * Exercises the notes endpoints through two signed-in clients, owner_ and stranger_, which the
 * fixture makes with ServiceTest's user() helper. create() posts one note and returns its id; a
 * status other than 201 is recorded as a failure but does not stop the test. wall() reduces the
 * owner's list to the note contents in the order the server returns them. The tests check that
 * content is stored exactly as typed, that new notes go first within the pinned and unpinned
 * groups, that edits keep order_index, that a refused reorder changes nothing, and that another
 * user's notes answer 404.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class NotesTest : public ServiceTest {
 protected:
  NotesTest() : owner_(user("noteowner")), stranger_(user("notestranger")) {}

  std::string create(const std::string& content, bool pinned = false) {
    Answer a = owner_.post("/notes", {{"content", content}, {"pinned", pinned}});
    EXPECT_EQ(a.status, 201) << a.raw;
    // The id is converted to std::string so callers can append it to "/notes/" paths.
    return a.data()["id"];
  }
  // The order of the vector is the server's display order, and tests compare it exactly.
  std::vector<std::string> wall() const {
    std::vector<std::string> contents;
    Answer list = owner_.get("/notes");
    for (const auto& note : list.data()) contents.push_back(note["content"]);
    return contents;
  }

  ApiClient owner_;
  ApiClient stranger_;
};

TEST_F(NotesTest, CreateKeepsTextAsTypedAndPutsNewNotesFirstInTheirGroup) {
  // Leading newline, inner CRLF and trailing spaces must come back unchanged, so the server keeps
  // padding in the stored text.
  Answer a = owner_.post("/notes", {{"content", "\n  第一张\r\n内容  \n"}, {"pinned", false}});
  ASSERT_EQ(a.status, 201) << a.raw;
  EXPECT_EQ(a.data()["content"], "\n  第一张\r\n内容  \n");
  EXPECT_EQ(a.data()["pinned"], false);
  // On a fresh account the first note gets order_index 1.
  EXPECT_EQ(a.data()["order_index"], 1);
  EXPECT_FALSE(a.data()["updated_at"].get<std::string>().empty());

  create("第二张");
  create("置顶", true);
  // The pinned note comes first although it was created last, and among unpinned notes the newer
  // one comes before the older.
  EXPECT_EQ(wall(), (std::vector<std::string>{"置顶", "第二张", "\n  第一张\r\n内容  \n"}));
}

TEST_F(NotesTest, ContentRules) {
  const std::string exact(12000, 'a');
  struct Case {
    json content;
    int status;
    std::string message;
  };
  // The padded case is accepted although it is longer than 12000 bytes, so outer whitespace is not
  // counted. The 5999 a's, CRLF and 6000 b's make 12001 bytes yet are accepted, so a CRLF pair
  // counts as one character. Null and blank content share one message, and a number gets a type
  // message.
  const std::vector<Case> cases = {
      {exact, 201, ""},
      {"  \r\n" + exact + "\r\n  ", 201, ""},
      {std::string(5999, 'a') + "\r\n" + std::string(6000, 'b'), 201, ""},
      {exact + "a", 400, "便签内容不能超过 12000 个字符"},
      {" \r\n\t ", 400, "请输入便签内容"},
      {nullptr, 400, "请输入便签内容"},
      {42, 400, "便签内容的类型不正确"},
  };
  for (const auto& c : cases) {
    Answer a = owner_.post("/notes", {{"content", c.content}});
    // Only the first 40 characters of the dumped content are printed, which keeps the
    // 12000-character cases readable.
    EXPECT_EQ(a.status, c.status) << c.content.dump().substr(0, 40);
    // An empty message marks an accepted case, for which no message is checked.
    if (!c.message.empty()) {
      EXPECT_EQ(a.message(), c.message);
    }
  }
}

TEST_F(NotesTest, UpdateChangesContentOrPinKeepingTheOrderIndex) {
  std::string id = create("原文");
  create("另一张");
  Answer edited = owner_.put("/notes/" + id, {{"content", "改过"}});
  ASSERT_EQ(edited.status, 200) << edited.raw;
  EXPECT_EQ(edited.data()["content"], "改过");
  // This note was created first but now reads 2: creating the second note gave the newcomer index
  // 1 and moved this one down.
  EXPECT_EQ(edited.data()["order_index"], 2);

  Answer pinned = owner_.put("/notes/" + id, {{"pinned", true}});
  EXPECT_EQ(pinned.data()["pinned"], true);
  // Pinning moves the note to the other group without renumbering it.
  EXPECT_EQ(pinned.data()["order_index"], 2);
  // A pinned note leads the wall whatever its index.
  EXPECT_EQ(wall().front(), "改过");

  // A body with no known field is refused, and so is a non-boolean pinned.
  EXPECT_EQ(owner_.put("/notes/" + id, json::object()).status, 400);
  EXPECT_EQ(owner_.put("/notes/" + id, {{"pinned", "yes"}}).status, 400);
  // Blank content on update gets the same message as on create.
  EXPECT_EQ(owner_.put("/notes/" + id, {{"content", "  "}}).message(), "请输入便签内容");
}

TEST_F(NotesTest, ReorderSetsTheGroupOrderAllOrNothing) {
  std::string a = create("a");
  std::string b = create("b");
  std::string c = create("c");
  // Three unpinned notes list newest first.
  EXPECT_EQ(wall(), (std::vector<std::string>{"c", "b", "a"}));

  // Each entry gives a 1-based position, and the wall then follows that order.
  Answer moved = owner_.post(
      "/notes/reorder", {{"notes", {{{"id", a}, {"order", 1}}, {{"id", c}, {"order", 2}}, {{"id", b}, {"order", 3}}}}});
  ASSERT_EQ(moved.status, 200) << moved.raw;
  EXPECT_EQ(wall(), (std::vector<std::string>{"a", "c", "b"}));

  std::string foreign = stranger_.post("/notes", {{"content", "别人的"}}).data()["id"];
  struct Case {
    json notes;
    int status;
  };
  // A foreign id answers 404 like an unknown one, a repeated id or order 0 answers 400, a missing
  // order or an empty list answers 400, and an injection-like id is simply an unknown id.
  const std::vector<Case> refused = {
      {{{{"id", b}, {"order", 1}}, {{"id", foreign}, {"order", 2}}}, 404},
      {{{{"id", b}, {"order", 1}}, {{"id", b}, {"order", 2}}}, 400},
      {{{{"id", b}, {"order", 0}}}, 400},
      {{{{"id", b}}}, 400},
      {json::array(), 400},
      {{{{"id", "x'; DROP TABLE notes;--"}, {"order", 1}}}, 404},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(owner_.post("/notes/reorder", {{"notes", c.notes}}).status, c.status) << c.notes.dump();
  }
  // The first refused case also held b, a valid note, yet the order is unchanged, so no entry is
  // applied unless the whole list is accepted.
  EXPECT_EQ(wall(), (std::vector<std::string>{"a", "c", "b"}));
  // The stranger's note keeps index 1 after every attempt that named it.
  EXPECT_EQ(stranger_.get("/notes").data()[0]["order_index"], 1);
}

TEST_F(NotesTest, AnotherUsersNoteIsUnknown) {
  std::string id = create("私人便签");
  // The stranger's list is empty, and every write answers 404 rather than 403, so a note's
  // existence is not revealed.
  EXPECT_EQ(stranger_.get("/notes").data().size(), 0u);
  EXPECT_EQ(stranger_.put("/notes/" + id, {{"content", "改"}}).status, 404);
  EXPECT_EQ(stranger_.del("/notes/" + id).status, 404);
  EXPECT_EQ(owner_.del("/notes/" + id).status, 200);
  // A second delete finds nothing.
  EXPECT_EQ(owner_.del("/notes/" + id).status, 404);
  // A non-numeric id is treated as unknown.
  EXPECT_EQ(owner_.put("/notes/abc", {{"content", "x"}}).status, 404);
  // client() has no sign-in, so the request is refused with 401.
  EXPECT_EQ(client().get("/notes").status, 401);
}

}  // namespace
}  // namespace tarnwell::test
