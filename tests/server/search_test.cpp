#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

std::string url_encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c)) {
      out += static_cast<char>(c);
    } else {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    }
  }
  return out;
}

std::set<std::string> names(const json& hits, const char* field) {
  std::set<std::string> found;
  for (const json& hit : hits) found.insert(hit[field].get<std::string>());
  return found;
}

class SearchTest : public ServiceTest {
 protected:
  SearchTest() : alice_(user("alice")), bob_(user("bob")) {
    shared_ = alice_.post("/projects", {{"name", "官网改版项目"}, {"description", "公司官网二期"}}).data()["id"];
    alice_.post("/projects/" + shared_ + "/members", {{"userId", "bob"}, {"role", "viewer"}});
    secret_ = alice_.post("/projects", {{"name", "保密官网计划"}}).data()["id"];
    alice_.post("/tasks", {{"title", "整理官网首页文案"}, {"projectId", shared_}});
    alice_.post("/tasks", {{"title", "私人官网笔记"}});
    alice_.post("/tasks", {{"title", "保密官网任务"}, {"projectId", secret_}});
    bob_.post("/tasks", {{"title", "鲍勃的官网待办"}});
  }

  json search(const ApiClient& who, const std::string& q, int limit = 5) {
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
  // Three characters use the trigram index, two fall back to LIKE; both see the same records.
  for (const std::string q : {"官网", "官网改", "官网首页"}) {
    SCOPED_TRACE(q);
    json bob = search(bob_, q);
    for (const json& hit : bob["projects"]) EXPECT_EQ(hit["id"], shared_);
    for (const json& hit : bob["tasks"]) {
      EXPECT_NE(hit["title"], "私人官网笔记");
      EXPECT_NE(hit["title"], "保密官网任务");
    }
  }
  json two = search(bob_, "官网");
  EXPECT_EQ(names(two["projects"], "name"), std::set<std::string>{"官网改版项目"});
  EXPECT_EQ(names(two["tasks"], "title"), (std::set<std::string>{"整理官网首页文案", "鲍勃的官网待办"}));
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
  EXPECT_EQ(search(alice_, "二期")["projects"][0]["description"], "公司官网二期");
}

TEST_F(SearchTest, FindsMembersOfSharedProjectsOnly) {
  json hits = search(bob_, "ali")["members"];
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]["project_id"], shared_);
  EXPECT_EQ(hits[0]["display_name"], "用户alice");
  EXPECT_EQ(hits[0]["role"], "owner");
  EXPECT_EQ(hits[0]["account"], "alice");
  ApiClient carol = user("carol");
  EXPECT_TRUE(search(carol, "alice")["members"].empty());
  EXPECT_EQ(search(carol, "官网")["total"], 0);
}

TEST_F(SearchTest, LimitsEachKindAndTakesWildcardsLiterally) {
  for (int i = 0; i < 8; ++i) alice_.post("/tasks", {{"title", "批量任务 " + std::to_string(i)}});
  for (const std::string q : {"批量", "批量任务"}) {
    EXPECT_EQ(search(alice_, q, 3)["tasks"].size(), 3u) << q;
    EXPECT_EQ(search(alice_, q)["tasks"].size(), 5u) << q;
  }
  alice_.post("/tasks", {{"title", "完成 100% 测试"}});
  EXPECT_EQ(search(alice_, "0%")["tasks"].size(), 1u);
  EXPECT_EQ(search(alice_, "%")["tasks"].size(), 1u);
  EXPECT_TRUE(search(alice_, "_")["tasks"].empty());
  EXPECT_EQ(search(alice_, "\"测试")["total"], 0);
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
  EXPECT_TRUE(search(alice_, "程碑")["tasks"].empty());
  EXPECT_EQ(search(alice_, "新的名")["tasks"].size(), 1u);
  alice_.del(path);
  EXPECT_TRUE(search(alice_, "新的名")["tasks"].empty());

  alice_.del("/projects/" + secret_);
  EXPECT_EQ(search(alice_, "保密官")["total"], 0);
  alice_.del("/projects/" + shared_ + "/members/" + bob_.user_id());
  EXPECT_TRUE(search(bob_, "官网改")["projects"].empty());
  EXPECT_TRUE(search(bob_, "首页")["tasks"].empty());
}

TEST_F(SearchTest, RequiresSignIn) { EXPECT_EQ(client().get("/search?q=abc").status, 401); }

}  // namespace
}  // namespace tarnwell::test
