/*
 * Tests the search endpoint, which returns hits grouped by kind (projects, tasks, members,
 * documents, notes) with a total and the keyword. The fixture has alice_ own a shared_ project,
 * where bob_ is a viewer, and a secret_ project. It adds one task in each project, one private
 * task for alice_ and one for bob_. search() URL-encodes the query, expects 200 and returns the
 * data; upload() posts a multipart form straight to the documents endpoint with a bearer token.
 * The tests check visibility, per-kind limits, literal wildcards, updates after edits and
 * deletions, and whole-phrase matching.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// Every byte that is not ASCII alphanumeric becomes %XX; for example "%" gives "%25" and a space
// "%20". In the default C locale each UTF-8 byte of a Chinese character is encoded.
std::string url_encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      // Room for "%", two hex digits and the terminating NUL.
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

// A set makes the checks ignore order and repeats.
std::set<std::string> names(const json& hits, const char* field) {
  std::set<std::string> found;
  for (const json& hit : hits) found.insert(hit[field].get<std::string>());
  return found;
}

class SearchTest : public ServiceTest {
 protected:
  SearchTest() : alice_(user("alice")), bob_(user("bob")) {
    shared_ = alice_.post("/projects", {{"name", "官网改版项目"}, {"description", "公司官网二期"}}).data()["id"];
    // bob is added by account name as a viewer, so he sees shared_ but never secret_.
    alice_.post("/projects/" + shared_ + "/members", {{"userId", "bob"}, {"role", "viewer"}});
    secret_ = alice_.post("/projects", {{"name", "保密官网计划"}}).data()["id"];
    alice_.post("/tasks", {{"title", "整理官网首页文案"}, {"projectId", shared_}});
    alice_.post("/tasks", {{"title", "私人官网笔记"}});
    alice_.post("/tasks", {{"title", "保密官网任务"}, {"projectId", secret_}});
    bob_.post("/tasks", {{"title", "鲍勃的官网待办"}});
  }

  // A document uploaded through the service, in the project when one is given.
  void upload(const ApiClient& who, const std::string& title, const std::string& file_name,
              const std::string& project = "") {
    httplib::Client http("127.0.0.1", server_.port());
    httplib::MultipartFormDataItems form = {{"file", "内容", file_name, "text/plain"}, {"title", title, "", ""}};
    // Without a project the document belongs to the uploader alone.
    if (!project.empty()) form.push_back({"projectId", project, "", ""});
    auto answer = http.Post("/api/v1/documents/upload", {{"Authorization", "Bearer " + who.access_token()}}, form);
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->status, 201) << answer->body;
  }

  json search(const ApiClient& who, const std::string& q, int limit = 5) {
    // limit defaults to 5 per kind.
    Answer a = who.get("/search?q=" + url_encoded(q) + "&limit=" + std::to_string(limit));
    EXPECT_EQ(a.status, 200) << a.raw;
    return a.data();
  }

  ApiClient alice_;
  ApiClient bob_;
  std::string shared_;
  std::string secret_;
};

TEST_F(SearchTest, FindsChineseSubstringsOnlyAmongVisibleRecords) {
  // Two characters and more use the index; every length sees the same records.
  for (const std::string q : {"官网", "官网改", "官网首页"}) {
    SCOPED_TRACE(q);
    json bob = search(bob_, q);
    // The secret project and alice's private tasks never appear for bob, whatever the query
    // length.
    for (const json& hit : bob["projects"]) EXPECT_EQ(hit["id"], shared_);
    for (const json& hit : bob["tasks"]) {
      EXPECT_NE(hit["title"], "私人官网笔记");
      EXPECT_NE(hit["title"], "保密官网任务");
    }
  }
  json two = search(bob_, "官网");
  EXPECT_EQ(names(two["projects"], "name"), std::set<std::string>{"官网改版项目"});
  EXPECT_EQ(names(two["tasks"], "title"), (std::set<std::string>{"整理官网首页文案", "鲍勃的官网待办"}));
  // The total of 3 is one project plus two tasks, the shared task and bob's own.
  EXPECT_EQ(two["total"], 3);
  EXPECT_EQ(two["keyword"], "官网");

  json alice = search(alice_, "官网");
  EXPECT_EQ(alice["projects"].size(), 2u);
  EXPECT_EQ(names(alice["tasks"], "title"),
            (std::set<std::string>{"整理官网首页文案", "私人官网笔记", "保密官网任务"}));

  json three = search(alice_, "首页文");
  ASSERT_EQ(three["tasks"].size(), 1u);
  EXPECT_EQ(three["tasks"][0]["project_name"], "官网改版项目");
  EXPECT_EQ(three["tasks"][0]["creator_name"], "用户alice");
  EXPECT_EQ(three["tasks"][0]["type"], "task");
  // Project descriptions are searched as well as names.
  EXPECT_EQ(search(alice_, "二期")["projects"][0]["description"], "公司官网二期");
}

TEST_F(SearchTest, FindsMembersOfSharedProjectsOnly) {
  // A Latin fragment of an account finds members of projects bob shares.
  json hits = search(bob_, "ali")["members"];
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["project_id"], shared_);
  EXPECT_EQ(hits[0]["display_name"], "用户alice");
  EXPECT_EQ(hits[0]["role"], "owner");
  EXPECT_EQ(hits[0]["account"], "alice");
  ApiClient carol = user("carol");
  // carol shares no project, so she finds no members and nothing else.
  EXPECT_TRUE(search(carol, "alice")["members"].empty());
  EXPECT_EQ(search(carol, "官网")["total"], 0);
}

TEST_F(SearchTest, LimitsEachKindAndTakesWildcardsLiterally) {
  // With eight matching tasks, a limit of 3 returns 3 and the default returns 5.
  for (int i = 0; i < 8; ++i) alice_.post("/tasks", {{"title", "批量任务 " + std::to_string(i)}});
  for (const std::string q : {"批量", "批量任务"}) {
    EXPECT_EQ(search(alice_, q, 3)["tasks"].size(), 3u) << q;
    EXPECT_EQ(search(alice_, q)["tasks"].size(), 5u) << q;
  }
  alice_.post("/tasks", {{"title", "完成 100% 测试"}});
  // "%" and "_" are matched as plain characters: "0%" and "%" find only the "100%" task, and "_"
  // finds nothing.
  EXPECT_EQ(search(alice_, "0%")["tasks"].size(), 1u);
  EXPECT_EQ(search(alice_, "%")["tasks"].size(), 1u);
  EXPECT_TRUE(search(alice_, "_")["tasks"].empty());
  // A query with a leading double quote finds nothing here, since no title contains that quote.
  EXPECT_EQ(search(alice_, "\"测试")["total"], 0);
  // A blank query still answers 200 with no hits, while a non-numeric limit and a 101-character
  // query are refused.
  EXPECT_EQ(search(alice_, "  ")["total"], 0);
  EXPECT_EQ(alice_.get("/search?q=ab&limit=x").status, 400);
  EXPECT_EQ(alice_.get("/search?q=" + std::string(101, 'a')).status, 400);
}

TEST_F(SearchTest, ChangedAndDeletedRecordsLeaveTheHits) {
  json task = alice_.post("/tasks", {{"title", "旧标题里程碑"}}).data();
  const std::string path = "/tasks/" + task["id"].get<std::string>();
  ASSERT_EQ(search(alice_, "里程碑")["tasks"].size(), 1u);
  alice_.put(path, {{"title", "新的名字"}});
  EXPECT_TRUE(search(alice_, "里程碑")["tasks"].empty());
  // Even a two-character tail of the old title is gone, so the old text has no hits left after the
  // edit.
  EXPECT_TRUE(search(alice_, "程碑")["tasks"].empty());
  EXPECT_EQ(search(alice_, "新的名")["tasks"].size(), 1u);
  alice_.del(path);
  EXPECT_TRUE(search(alice_, "新的名")["tasks"].empty());

  // Deleting a project removes its hits; removing bob removes both the project and its tasks from
  // his results.
  alice_.del("/projects/" + secret_);
  EXPECT_EQ(search(alice_, "保密官")["total"], 0);
  alice_.del("/projects/" + shared_ + "/members/" + bob_.user_id());
  EXPECT_TRUE(search(bob_, "官网改")["projects"].empty());
  EXPECT_TRUE(search(bob_, "首页")["tasks"].empty());
}

TEST_F(SearchTest, FindsDocumentsAndNotesTheUserMaySee) {
  upload(alice_, "官网设计稿", "design.PDF", shared_);
  upload(alice_, "私人合同", "合同扫描.txt");
  upload(bob_, "鲍勃的简历", "cv.txt");
  alice_.post("/notes",
              {{"content", "\n  记得更新官网备案信息，这一行比较长需要被截断显示出来\n第二行"}, {"pinned", true}});
  bob_.post("/notes", {{"content", "鲍勃的官网便签"}, {"pinned", false}});

  json bob = search(bob_, "官网");
  // bob sees the document in the shared project but not alice's private one; his own upload does
  // not match this query.
  ASSERT_EQ(bob["documents"].size(), 1u);
  EXPECT_EQ(bob["documents"][0]["title"], "官网设计稿");
  EXPECT_EQ(bob["documents"][0]["file_name"], "design.PDF");
  EXPECT_EQ(bob["documents"][0]["project_name"], "官网改版项目");
  EXPECT_EQ(bob["documents"][0]["owner_name"], "用户alice");
  EXPECT_EQ(bob["documents"][0]["type"], "document");
  ASSERT_EQ(bob["notes"].size(), 1u);
  EXPECT_EQ(bob["notes"][0]["title"], "鲍勃的官网便签");

  // File names are searched too, Latin letters in either case.
  EXPECT_EQ(names(search(alice_, "design.pdf")["documents"], "title"), std::set<std::string>{"官网设计稿"});
  json own = search(alice_, "扫描")["documents"];
  ASSERT_EQ(own.size(), 1u);
  // A document uploaded without a project has a null project_id.
  EXPECT_TRUE(own[0]["project_id"].is_null());
  EXPECT_TRUE(search(bob_, "合同")["documents"].empty());

  json notes = search(alice_, "备案")["notes"];
  ASSERT_EQ(notes.size(), 1u);
  // The title is the trimmed first line cut to its first 22 characters plus "...".
  EXPECT_EQ(notes[0]["title"], "记得更新官网备案信息，这一行比较长需要被截断...");
  // The preview drops the leading whitespace and turns the inner newline into one space.
  EXPECT_EQ(notes[0]["preview"], "记得更新官网备案信息，这一行比较长需要被截断显示出来 第二行");
  EXPECT_EQ(notes[0]["pinned"], true);
  EXPECT_TRUE(search(bob_, "备案")["notes"].empty());
}

TEST_F(SearchTest, MatchesWholePhrasesOnly) {
  alice_.post("/tasks", {{"title", "Release Notes 发布说明"}});
  struct Case {
    std::string query;
    std::size_t tasks;
  };
  // Latin letters match in any case, and a phrase may span a space only if the query has that
  // space too. Characters that are not next to each other do not match, and a single letter still
  // matches.
  for (const Case& c : std::vector<Case>{{"release", 1},
                                         {"NOTES 发布", 1},
                                         {"发布说", 1},
                                         {"说明", 1},
                                         {"发说", 0},
                                         {"明发", 0},
                                         {"notes发布", 0},
                                         {"官网整理", 0},
                                         {"R", 1}}) {
    EXPECT_EQ(search(alice_, c.query)["tasks"].size(), c.tasks) << c.query;
  }
}

// An unauthenticated search is refused with 401.
TEST_F(SearchTest, RequiresSignIn) { EXPECT_EQ(client().get("/search?q=abc").status, 401); }

}  // namespace
}  // namespace tarnwell::test
