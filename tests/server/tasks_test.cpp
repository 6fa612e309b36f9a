/*
 * GoogleTest cases for the task endpoints, run against a fresh in-process service from
 * ServiceTest. Each test starts with two signed-in users, owner_ and stranger_. The tests drive
 * the HTTP API and check fields, defaults, partial updates, ordering, scopes, the board,
 * visibility, project roles and concurrent writes. One test writes rows straight into the
 * service's SQLite file to set up exact sort and time ties.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "core/db.hpp"
#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class TasksTest : public ServiceTest {
 protected:
  // The base fixture is constructed first, so the server is already running when these two users
  // register and sign in. Their nicknames become "用户" followed by the account name.
  TasksTest() : owner_(user("owner")), stranger_(user("stranger")) {}

  // These helpers use EXPECT rather than ASSERT because ASSERT cannot be used in a function that
  // returns a value. A failed create makes data() throw instead, which still fails the test.
  std::string create_project(const ApiClient& api, const std::string& name) {
    Answer a = api.post("/projects", {{"name", name}});
    EXPECT_EQ(a.status, 201) << a.raw;
    return a.data()["id"];
  }
  std::string create_task(const ApiClient& api, json body) {
    Answer a = api.post("/tasks", body);
    EXPECT_EQ(a.status, 201) << a.raw;
    return a.data()["id"];
  }
  // Collecting the ids into a set compares lists without regard to their order.
  static std::set<std::string> ids(const json& list) {
    std::set<std::string> out;
    for (const auto& t : list) out.insert(t["id"].get<std::string>());
    return out;
  }

  ApiClient owner_;
  ApiClient stranger_;
};

TEST_F(TasksTest, CreatePersonalTaskCarriesEveryField) {
  Answer a = owner_.post("/tasks", {{"title", "写周报"},
                                    {"description", "本周进展"},
                                    {"priority", "high"},
                                    {"dueDate", "2024-05-06T09:05:07.000Z"}});
  ASSERT_EQ(a.status, 201) << a.raw;
  const json& t = a.data();
  EXPECT_EQ(t["title"], "写周报");
  EXPECT_EQ(t["description"], "本周进展");
  EXPECT_EQ(t["status"], "todo");
  EXPECT_EQ(t["priority"], "high");
  EXPECT_EQ(t["due_date"], "2024-05-06T09:05:07.000Z");
  EXPECT_TRUE(t["completed_at"].is_null());
  EXPECT_TRUE(t["project_id"].is_null());
  EXPECT_TRUE(t["project_name"].is_null());
  EXPECT_EQ(t["source_type"], "personal");
  // The creator name is the nickname that sign_up_and_in registered, "用户" + "owner".
  EXPECT_EQ(t["creator_name"], "用户owner");
  EXPECT_TRUE(t.contains("assignee_id"));
  EXPECT_TRUE(t.contains("assignee_name"));
  EXPECT_FALSE(t["created_at"].get<std::string>().empty());
  // The task read back must be equal, field for field, to what the create call returned.
  EXPECT_EQ(owner_.get("/tasks/" + t["id"].get<std::string>()).data(), t);
}

TEST_F(TasksTest, DefaultsAndRecordingAFinishedTask) {
  Answer plain = owner_.post("/tasks", {{"title", "默认值"}});
  EXPECT_EQ(plain.data()["priority"], "medium");
  EXPECT_EQ(plain.data()["status"], "todo");
  EXPECT_EQ(plain.data()["description"], "");

  Answer done = owner_.post("/tasks", {{"title", "补记"},
                                       {"status", "done"},
                                       {"dueDate", "2024-05-01T08:00:00+08:00"},
                                       {"completedAt", "2024-05-01T08:00:00+08:00"}});
  ASSERT_EQ(done.status, 201) << done.raw;
  EXPECT_EQ(done.data()["status"], "done");
  // 08:00 at +08:00 is 00:00 UTC, so the offset is applied and not merely dropped.
  EXPECT_EQ(done.data()["completed_at"], "2024-05-01T00:00:00.000Z") << "instants are normalised to UTC";
  EXPECT_EQ(done.data()["due_date"], "2024-05-01T00:00:00.000Z");
}

TEST_F(TasksTest, PartialUpdateAndCompletionTime) {
  std::string id = create_task(owner_, {{"title", "原标题"}, {"dueDate", "2024-05-06T09:00:00.000Z"}});
  Answer moved = owner_.put("/tasks/" + id, {{"status", "in_progress"}});
  ASSERT_EQ(moved.status, 200) << moved.raw;
  EXPECT_EQ(moved.data()["title"], "原标题") << "keys not sent keep their values";
  EXPECT_EQ(moved.data()["due_date"], "2024-05-06T09:00:00.000Z");
  EXPECT_TRUE(moved.data()["completed_at"].is_null());

  Answer done = owner_.put("/tasks/" + id, {{"status", "done"}});
  EXPECT_FALSE(done.data()["completed_at"].is_null()) << "entering done sets completed_at";
  Answer done_again = owner_.put("/tasks/" + id, {{"title", "新标题"}});
  // An update that leaves status alone keeps the original completion time, even though the task is
  // already done.
  EXPECT_EQ(done_again.data()["completed_at"], done.data()["completed_at"]);

  // An explicit null for dueDate clears it, while an absent key keeps the value, as the first
  // update showed.
  Answer reopened = owner_.put("/tasks/" + id, {{"status", "todo"}, {"dueDate", nullptr}});
  EXPECT_TRUE(reopened.data()["completed_at"].is_null()) << "leaving done clears completed_at";
  EXPECT_TRUE(reopened.data()["due_date"].is_null()) << "null clears the due date";
  EXPECT_EQ(reopened.data()["title"], "新标题");
}

TEST_F(TasksTest, DeleteAndReorder) {
  std::string a = create_task(owner_, {{"title", "A"}});
  std::string b = create_task(owner_, {{"title", "B"}});
  std::string c = create_task(owner_, {{"title", "C"}});
  // The tasks array mixes bare ids with an object that has an explicit sortOrder. The expected
  // order c, b, a shows that sortOrder 5 puts a after b, although a is listed before b.
  Answer reordered = owner_.post("/tasks/reorder", {{"tasks", {c, json{{"id", a}, {"sortOrder", 5}}, b}}});
  ASSERT_EQ(reordered.status, 200) << reordered.raw;
  json list = owner_.get("/tasks").data();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["id"], c);
  EXPECT_EQ(list[1]["id"], b);
  EXPECT_EQ(list[2]["id"], a);

  EXPECT_EQ(owner_.del("/tasks/" + b).status, 200);
  EXPECT_EQ(owner_.get("/tasks/" + b).status, 404);
  // Deleting an already deleted task is a 404, not a repeated success.
  EXPECT_EQ(owner_.del("/tasks/" + b).status, 404);
  // A reorder naming an unknown task changes nothing.
  EXPECT_EQ(owner_.post("/tasks/reorder", {{"tasks", {a, b}}}).status, 404);
  // c is still first, so the failed reorder left the earlier order intact.
  EXPECT_EQ(owner_.get("/tasks").data()[0]["id"], c);
}

TEST_F(TasksTest, ListsScopesAndBoard) {
  std::string project = create_project(owner_, "看板项目");
  std::string personal = create_task(owner_, {{"title", "个人"}});
  std::string todo = create_task(owner_, {{"title", "待办"}, {"projectId", project}});
  std::string doing = create_task(owner_, {{"title", "进行"}, {"projectId", project}, {"status", "in_progress"}});
  std::string done = create_task(owner_, {{"title", "完成"}, {"projectId", project}, {"status", "done"}});

  std::set<std::string> everything{personal, todo, doing, done};
  EXPECT_EQ(ids(owner_.get("/tasks").data()), everything);
  EXPECT_EQ(ids(owner_.get("/tasks?scope=all").data()), everything);
  EXPECT_EQ(ids(owner_.get("/tasks?projectId=" + project).data()), (std::set<std::string>{todo, doing, done}));
  // Unknown scope values are rejected rather than treated as "all".
  EXPECT_EQ(owner_.get("/tasks?scope=everything").status, 400);

  Answer project_task = owner_.get("/tasks/" + todo);
  EXPECT_EQ(project_task.data()["source_type"], "project");
  EXPECT_EQ(project_task.data()["project_id"], project);
  EXPECT_EQ(project_task.data()["project_name"], "看板项目");

  Answer board = owner_.get("/tasks/board?projectId=" + project);
  ASSERT_EQ(board.status, 200) << board.raw;
  EXPECT_EQ(ids(board.data()["todo"]), std::set<std::string>{todo});
  EXPECT_EQ(ids(board.data()["in_progress"]), std::set<std::string>{doing});
  EXPECT_EQ(ids(board.data()["done"]), std::set<std::string>{done});
  // The board needs a projectId.
  EXPECT_EQ(owner_.get("/tasks/board").status, 400);
}

// Personal and project tasks share one order: sort_order, then the newest, then the later id. Ties
// across the parts are written straight to the database, since the service stamps its own times.
TEST_F(TasksTest, ListOrderHoldsAcrossPersonalAndProjectTasks) {
  std::string alpha = create_project(owner_, "项目甲");
  std::string beta = create_project(owner_, "项目乙");
  std::string foreign = create_project(stranger_, "项目丙");
  struct Row {
    std::string title;
    const ApiClient& creator;
    std::optional<std::string> project;
    int sort_order;
    std::string created_at;
    std::string status;
  };
  // Rows share and differ in creation days, so both the time and the id tie-breaks are exercised.
  const std::string day1 = "2024-05-01T08:00:00.000Z", day2 = "2024-05-02T08:00:00.000Z",
                    day3 = "2024-05-03T08:00:00.000Z";
  // In id order.
  const std::vector<Row> rows = {
      {"p1", owner_, std::nullopt, 0, day1, "todo"}, {"a1", owner_, alpha, 0, day1, "done"},
      {"b1", owner_, beta, 0, day1, "todo"},         {"p2", owner_, std::nullopt, 0, day2, "done"},
      {"a2", owner_, alpha, -1, day1, "todo"},       {"b2", owner_, beta, 1, day3, "todo"},
      {"x1", stranger_, foreign, -5, day3, "todo"},  {"s1", stranger_, std::nullopt, -5, day3, "todo"},
      {"p3", owner_, std::nullopt, 1, day1, "todo"}, {"a3", owner_, alpha, 0, day2, "todo"},
  };
  {
    // The fixture's data directory holds the service's database file. The block closes this
    // connection before any request is made.
    Connection db(dir_.path() / "tarnwell.db");
    for (const Row& row : rows) {
      // The creator's internal id is looked up from its public id. created_at is also used for
      // updated_at.
      db.execute(
          "INSERT INTO tasks (creator_id, project_id, title, status, priority, sort_order, created_at, updated_at)"
          " SELECT id, ?, ?, ?, 'low', ?, ?, ? FROM users WHERE public_id = ?",
          row.project, row.title, row.status, row.sort_order, row.created_at, row.created_at, row.creator.user_id());
    }
  }
  struct Case {
    std::string query;
    std::vector<std::string> titles;
  };
  // The default list traced for the owner: x1 and s1 belong to stranger_ and stay out, although
  // their -5 would sort first. a2 (-1) comes first. Among sort 0, the day2 rows a3 (id 10) and p2
  // (id 4) come before the day1 rows b1, a1, p1, by falling id. Among sort 1, b2 (day3) comes
  // before p3 (day1).
  const std::vector<Case> cases = {
      {"", {"a2", "a3", "p2", "b1", "a1", "p1", "b2", "p3"}},
      {"?scope=personal", {"p2", "p1", "p3"}},
      {"?scope=project", {"a2", "a3", "b1", "a1", "b2"}},
      {"?status=todo", {"a2", "a3", "b1", "p1", "b2", "p3"}},
      {"?scope=project&status=done", {"a1"}},
      {"?scope=personal&status=done", {"p2"}},
      {"?projectId=" + alpha, {"a2", "a3", "a1"}},
      {"?projectId=" + alpha + "&status=todo", {"a2", "a3"}},
  };
  for (const Case& c : cases) {
    Answer list = owner_.get("/tasks" + c.query);
    ASSERT_EQ(list.status, 200) << c.query << " " << list.raw;
    std::vector<std::string> titles;
    for (const json& task : list.data()) titles.push_back(task["title"]);
    EXPECT_EQ(titles, c.titles) << c.query;
  }
  json board = owner_.get("/tasks/board?projectId=" + alpha).data();
  std::vector<std::string> todo;
  for (const json& task : board["todo"]) todo.push_back(task["title"]);
  EXPECT_EQ(todo, (std::vector<std::string>{"a2", "a3"}));
}

TEST_F(TasksTest, AnotherUsersPersonalTaskIsInvisible) {
  std::string id = create_task(owner_, {{"title", "私密待办"}});
  // A stranger gets 404, not 403, on every route, so the answer does not reveal that the task
  // exists.
  for (const Answer& a : {stranger_.get("/tasks/" + id), stranger_.put("/tasks/" + id, {{"title", "被改"}}),
                          stranger_.del("/tasks/" + id), stranger_.post("/tasks/reorder", {{"tasks", {id}}})}) {
    EXPECT_EQ(a.status, 404) << a.raw;
    EXPECT_EQ(a.raw.find("私密待办"), std::string::npos) << "no leak of the record";
  }
  EXPECT_TRUE(stranger_.get("/tasks").data().empty());
  EXPECT_EQ(owner_.get("/tasks/" + id).data()["title"], "私密待办");
}

TEST_F(TasksTest, ProjectTasksFollowMembershipAndRoles) {
  std::string project = create_project(owner_, "团队项目");
  std::string task = create_task(owner_, {{"title", "团队任务"}, {"projectId", project}});

  // Not a member: neither the project's tasks nor the board, and no new task in it.
  EXPECT_EQ(stranger_.get("/tasks/" + task).status, 404);
  // A non-member's filter by the project is also a 404 and not an empty list.
  EXPECT_EQ(stranger_.get("/tasks?projectId=" + project).status, 404);
  EXPECT_EQ(stranger_.get("/tasks/board?projectId=" + project).status, 404);
  EXPECT_EQ(stranger_.post("/tasks", {{"title", "闯入"}, {"projectId", project}}).status, 404);
  EXPECT_TRUE(stranger_.get("/tasks").data().empty());

  ApiClient viewer = user("viewer");
  ApiClient editor = user("editor");
  // Both users already exist, because user() registered them above.
  ASSERT_EQ(owner_.post("/projects/" + project + "/members", {{"userId", "viewer"}, {"role", "viewer"}}).status, 201);
  ASSERT_EQ(owner_.post("/projects/" + project + "/members", {{"userId", "editor"}, {"role", "editor"}}).status, 201);

  // Viewers read, including in their all-task list, but change nothing.
  EXPECT_EQ(viewer.get("/tasks/" + task).status, 200);
  EXPECT_EQ(ids(viewer.get("/tasks").data()), std::set<std::string>{task});
  EXPECT_EQ(viewer.put("/tasks/" + task, {{"status", "done"}}).status, 403);
  EXPECT_EQ(viewer.del("/tasks/" + task).status, 403);
  EXPECT_EQ(viewer.post("/tasks", {{"title", "查看者新建"}, {"projectId", project}}).status, 403);
  EXPECT_EQ(owner_.get("/tasks/" + task).data()["status"], "todo");

  // Editors change tasks and may assign them to members only.
  Answer edited = editor.put("/tasks/" + task, {{"status", "in_progress"}, {"assigneeId", editor.user_id()}});
  ASSERT_EQ(edited.status, 200) << edited.raw;
  EXPECT_EQ(edited.data()["assignee_name"], "用户editor");
  // stranger_ is not a member of the project, so the assignment is a 400.
  EXPECT_EQ(editor.put("/tasks/" + task, {{"assigneeId", stranger_.user_id()}}).status, 400);
  Answer created = editor.post("/tasks", {{"title", "编辑者新建"}, {"projectId", project}});
  EXPECT_EQ(created.status, 201);
  EXPECT_EQ(created.data()["creator_name"], "用户editor");
}

// Four threads each post 15 tasks, 60 in all, through the shared owner_. Each request builds its
// own httplib client, so the threads share no connection. The final list of 60 shows that no
// acknowledged write was lost.
TEST_F(TasksTest, ConcurrentWritesAreAllAcknowledgedAndKept) {
  constexpr int kThreads = 4, kEach = 15;
  std::atomic<int> acknowledged{0};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        Answer a = owner_.post("/tasks", {{"title", "并发 " + std::to_string(t) + "-" + std::to_string(i)}});
        if (a.status == 201) ++acknowledged;
      }
    });
  }
  for (auto& writer : writers) writer.join();
  EXPECT_EQ(acknowledged, kThreads * kEach);
  EXPECT_EQ(owner_.get("/tasks").data().size(), static_cast<std::size_t>(kThreads * kEach));
}

}  // namespace
}  // namespace tarnwell::test
