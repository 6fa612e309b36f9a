// Large JSON answers over HTTP: the task list's exact bytes, gzip when accepted, keep-alive.
#include <gtest/gtest.h>
#include <zlib.h>

#include <set>

#include "core/db.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// windowBits 15 + 16 makes zlib accept only a gzip wrapper. Inflation runs in 64 KiB steps until
// the stream ends or fails, and anything short of Z_STREAM_END answers "<broken gzip>", so a
// truncated or non-gzip body never equals the plain text.
std::string gunzip(const std::string& data) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return {};
  std::string out;
  char buffer[65536];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    // Appends what this step produced: the buffer size minus the space inflate left unused.
    out.append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END ? out : "<broken gzip>";
}

class ListAnswersTest : public ServiceTest {
 protected:
  // owner_ is created for the account "owner", and add_tasks finds that same row by account name.
  ListAnswersTest() : owner_(user("owner")) {}

  // Adds `count` plain tasks straight to the database (quicker than the API for large lists).
  void add_tasks(int count) {
    // Opens the service's database file directly; the single transaction makes thousands of
    // inserts one commit.
    Connection db(dir_.path() / "tarnwell.db");
    auto user = db.query("SELECT id FROM users WHERE account = 'owner'");
    ASSERT_TRUE(user.step());
    std::int64_t owner = user.integer("id");
    Transaction transaction(db);
    for (int i = 0; i < count; ++i) {
      // sort_order is set to i so the order test can check each row's position; the 200-byte
      // description makes the list large enough to exceed a chunk and be worth compressing.
      db.execute(
          "INSERT INTO tasks (creator_id, title, description, status, priority, sort_order, created_at, updated_at)"
          " VALUES (?, ?, ?, 'todo', 'low', ?, '2024-05-06T09:00:00.000Z', '2024-05-06T09:00:00.000Z')",
          owner, "批量待办 " + std::to_string(i), std::string(200, 'x'), i);
    }
    transaction.commit();
  }

  // set_decompress(false) keeps the body exactly as sent, so the gzip test can see
  // Content-Encoding and the compressed bytes; the bearer token is added to any extra headers.
  httplib::Result get_tasks(const httplib::Headers& extra = {}) {
    httplib::Client http("127.0.0.1", server_.port());
    http.set_decompress(false);
    httplib::Headers headers = extra;
    headers.emplace("Authorization", "Bearer " + owner_.access_token());
    return http.Get("/api/v1/tasks", headers);
  }

  ApiClient owner_;
};

// The list is written row by row without a JSON tree; its bytes must stay exactly what
// json::dump of the same data gives (keys sorted, UTF-8 kept, the same escapes).
TEST_F(ListAnswersTest, TaskListBytesMatchTheJsonLibrarysOwnText) {
  std::string project = owner_.post("/projects", {{"name", "项目 \"甲\""}}).data()["id"];
  // The first task is bare. The second carries quotes, a backslash, control characters, DEL and an
  // emoji to test escaping. The third fills every optional field, including a project and an
  // assignee.
  const json bodies[] = {
      {{"title", "普通待办"}},
      {{"title", "引号 \" 反斜杠 \\ 换行\n制表\t控制\x01\x1f 删除\x7f"}, {"description", "表情 😀 与 中文"}},
      {{"title", "项目待办"},
       {"projectId", project},
       {"assigneeId", owner_.user_id()},
       {"dueDate", "2024-05-06T09:05:07.000Z"},
       {"status", "done"},
       {"priority", "urgent"}},
  };
  for (const json& body : bodies) ASSERT_EQ(owner_.post("/tasks", body).status, 201);

  // Each filter is tried in turn; "?projectId=" gets the project id appended.
  for (const char* query : {"", "?scope=personal", "?scope=project", "?status=done", "?projectId="}) {
    std::string path = std::string("/tasks") + query + (std::string(query) == "?projectId=" ? project : "");
    Answer list = owner_.get(path);
    ASSERT_EQ(list.status, 200) << path << list.raw;
    // The raw bytes must equal the library's compact dump of the parsed body: sorted keys, UTF-8
    // kept, invalid bytes replaced.
    EXPECT_EQ(list.raw, list.body.dump(-1, ' ', false, json::error_handler_t::replace)) << path;
    // Every row in a list must equal the single-task answer for the same id.
    for (const json& task : list.data()) EXPECT_EQ(task, owner_.get("/tasks/" + task["id"].get<std::string>()).data());
  }
  const json all = owner_.get("/tasks").data();
  ASSERT_EQ(all.size(), 3u);
  std::set<std::string> keys;
  // Collects one row's keys; the set must hold exactly these seventeen.
  for (const auto& [key, value] : all[0].items()) keys.insert(key);
  EXPECT_EQ(keys,
            (std::set<std::string>{"assignee_id", "assignee_name", "completed_at", "created_at", "creator_id",
                                   "creator_name", "description", "due_date", "id", "priority", "project_id",
                                   "project_name", "sort_order", "source_type", "status", "title", "updated_at"}));
  // Refusals stay plain envelopes.
  EXPECT_EQ(owner_.get("/tasks?status=bogus").status, 400);
  // client() sends no token, so the answer is 401.
  EXPECT_EQ(client().get("/tasks").status, 401);
}

// Compact dump (-1) with non-ASCII kept as UTF-8 and invalid UTF-8 replaced; nlohmann's default
// object keeps keys sorted, so this is the text the routes must match byte for byte.
std::string library_text(const Answer& answer) {
  return answer.body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Every list route writes its rows as they are read; the bytes stay what the JSON library writes
// for the same records (Chinese text, escapes, nulls, numbers), and a refusal stays an envelope.
TEST_F(ListAnswersTest, EveryListRouteAnswersTheJsonLibrarysBytes) {
  ApiClient member = user("member");
  Answer created = owner_.post("/projects", {{"name", "项目 \"乙\""}, {"description", "含 😀 与 \\\n第二行"}});
  ASSERT_EQ(created.status, 201) << created.raw;
  std::string project = created.data()["id"];
  // A second project with an amount and a start date makes the project list hold 2 rows with
  // numbers and dates.
  owner_.post("/projects", {{"name", "有金额的项目"}, {"amount", 1234.5}, {"planStartDate", "2024-05-01"}});
  ASSERT_EQ(owner_.post("/projects/" + project + "/members", {{"userId", "member"}, {"role", "editor"}}).status, 201);
  ASSERT_EQ(
      owner_.post("/projects/" + project + "/payments", {{"amount", 3000.5}, {"type", "initial"}, {"remark", "首款"}})
          .status,
      201);
  owner_.post("/projects/" + project + "/payments",
              {{"amount", 20}, {"type", "final"}, {"expectedDate", "2024-06-01"}});
  // Four tasks across three statuses, so the board's columns hold 2, 1 and 1.
  for (const char* status : {"done", "todo", "done", "in_progress"}) {
    owner_.post("/tasks", {{"title", std::string("看板 ") + status}, {"projectId", project}, {"status", status}});
  }
  owner_.post("/notes", {{"content", "便签 \"引号\"\t制表"}, {"pinned", true}});
  owner_.post("/notes", {{"content", "第二张"}, {"pinned", false}});
  // The vault needs a secondary password first; its token is set on owner_ so entries can be
  // created and listed.
  Answer vault = owner_.post("/password-vault/secondary-password/setup", {{"password", "second-pass-1"}});
  ASSERT_EQ(vault.status, 201) << vault.raw;
  owner_.set_vault_token(vault.data()["token"]);
  owner_.post("/password-vault",
              {{"siteName", "站点 \"一\""}, {"accountName", "我"}, {"password", "p\\w"}, {"note", "备注\n两行"}});
  owner_.post("/password-vault", {{"siteName", "站点二"}, {"accountName", "me"}, {"password", "pw"}});

  struct Case {
    std::string path;
    std::size_t rows;
  };
  // Expected row counts. The board answers an object of status columns, whose sizes are summed
  // below.
  const Case cases[] = {
      {"/projects", 2},
      {"/projects?status=active", 2},
      {"/projects/" + project + "/members", 2},
      {"/projects/" + project + "/payments", 2},
      {"/tasks/board?projectId=" + project, 4},
      {"/notes", 2},
      {"/password-vault", 2},
  };
  for (const Case& c : cases) {
    Answer list = owner_.get(c.path);
    ASSERT_EQ(list.status, 200) << c.path << list.raw;
    EXPECT_EQ(list.raw, library_text(list)) << c.path;
    EXPECT_EQ(list.message(), "成功") << c.path;
    std::size_t rows = 0;
    if (list.data().is_array()) {
      rows = list.data().size();
    } else {
      for (const auto& [key, group] : list.data().items()) rows += group.size();
    }
    EXPECT_EQ(rows, c.rows) << c.path;
  }
  // An empty list is still a list.
  Answer none = member.get("/notes");
  // member has no notes, yet the answer is still the full envelope with an empty array.
  EXPECT_EQ(none.raw, R"({"code":0,"data":[],"message":"成功"})");
  // Refusals before the first row stay plain envelopes.
  EXPECT_EQ(member.get("/password-vault").status, 401);
  EXPECT_EQ(owner_.get("/projects?status=bogus").status, 400);
  // A user outside the project gets 404 for its payments.
  EXPECT_EQ(user("stranger").get("/projects/" + project + "/payments").status, 404);
}

// The board groups the project's tasks by status, each column in the list's own order, and shows
// every column even when empty.
TEST_F(ListAnswersTest, TheBoardGroupsTheTaskListByStatus) {
  std::string project = owner_.post("/projects", {{"name", "看板项目"}}).data()["id"];
  Answer empty = owner_.get("/tasks/board?projectId=" + project);
  // All three columns are present even when empty, in sorted key order.
  EXPECT_EQ(empty.raw, R"({"code":0,"data":{"done":[],"in_progress":[],"todo":[]},"message":"成功"})");
  for (const char* status : {"todo", "done", "todo", "done", "done"}) {
    owner_.post("/tasks", {{"title", std::string("任务 ") + status}, {"projectId", project}, {"status", status}});
  }
  Answer board = owner_.get("/tasks/board?projectId=" + project);
  ASSERT_EQ(board.status, 200) << board.raw;
  EXPECT_EQ(board.raw, library_text(board));
  json expected = {{"done", json::array()}, {"in_progress", json::array()}, {"todo", json::array()}};
  Answer tasks = owner_.get("/tasks?projectId=" + project);
  // Builds the expected board by putting each list row into its status column in list order.
  for (const json& task : tasks.data()) expected[task["status"].get<std::string>()].push_back(task);
  EXPECT_EQ(board.data(), expected);
  // Without projectId the board is refused with 400.
  EXPECT_EQ(owner_.get("/tasks/board").status, 400);
}

TEST_F(ListAnswersTest, LongListsArriveWholeAndInOrder) {
  // 3000 rows of over 200 bytes each make an answer of several hundred kilobytes.
  add_tasks(3000);  // far beyond one network chunk
  Answer list = owner_.get("/tasks");
  ASSERT_EQ(list.status, 200);
  ASSERT_EQ(list.data().size(), 3000u);
  EXPECT_EQ(list.raw, list.body.dump(-1, ' ', false, json::error_handler_t::replace));
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(list.data()[i]["sort_order"], i);
}

TEST_F(ListAnswersTest, JsonAnswersAreGzippedOnlyWhenTheClientAcceptsIt) {
  add_tasks(50);
  std::string plain = get_tasks()->body;
  // 50 tasks with 200-byte descriptions must exceed 4096 bytes, large enough to be compressed.
  ASSERT_GT(plain.size(), 4096u);
  struct Case {
    const char* accept;
    bool gzipped;
  };
  // q=0 refuses gzip, and "deflate, gzip;q=0.8" still accepts it; br and identity do not name
  // gzip.
  const Case cases[] = {
      {"", false},         {"gzip", true}, {"deflate, gzip;q=0.8", true},
      {"gzip;q=0", false}, {"br", false},  {"identity", false},
  };
  for (const Case& c : cases) {
    httplib::Headers headers;
    // An empty accept value sends no Accept-Encoding header at all.
    if (*c.accept) headers.emplace("Accept-Encoding", c.accept);
    auto res = get_tasks(headers);
    ASSERT_TRUE(res) << c.accept;
    EXPECT_EQ(res->get_header_value("Content-Encoding"), c.gzipped ? "gzip" : "") << c.accept;
    EXPECT_EQ(c.gzipped ? gunzip(res->body) : res->body, plain) << c.accept;
    if (c.gzipped) {
      // The rows repeat heavily, so gzip must shrink the body to under a quarter.
      EXPECT_LT(res->body.size(), plain.size() / 4) << c.accept;
    }
  }
  // A small answer is not worth compressing.
  httplib::Client http("127.0.0.1", server_.port());
  // Without a token the answer is a small 401 envelope, left uncompressed even though gzip is
  // accepted.
  auto small = http.Get("/api/v1/tasks", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(small->status, 401);
  EXPECT_EQ(small->get_header_value("Content-Encoding"), "");
}

TEST_F(ListAnswersTest, OneKeptAliveConnectionServesManyRequests) {
  add_tasks(20);
  httplib::Client http("127.0.0.1", server_.port());
  http.set_keep_alive(true);
  int connections = 0;
  // The socket-options callback runs once for each socket httplib opens, so connections counts new
  // connections.
  http.set_socket_options([&connections](auto) { ++connections; });
  for (int i = 0; i < 60; ++i) {
    auto res =
        http.Get(i % 2 ? "/api/v1/tasks" : "/api/v1/auth/me", {{"Authorization", "Bearer " + owner_.access_token()}});
    ASSERT_TRUE(res) << i;
    ASSERT_EQ(res->status, 200) << i;
  }
  EXPECT_EQ(connections, 1);
}

}  // namespace
}  // namespace tarnwell::test
