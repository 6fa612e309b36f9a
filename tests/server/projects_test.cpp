/*
 * Tests the project, membership and payment endpoints. The fixture signs in "powner" and creates
 * one fully filled project, keeping its id in project_ and its path in base_, so each test starts
 * with one project that has only its owner as a member. add_member adds a user by account name
 * with a given role. The tests cover partial updates, validation messages, member lookup, a
 * per-endpoint role matrix, opaque user ids, concurrent adds, amount limits and exact sums, 404
 * for non-members, and what a project deletion removes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <thread>
#include <vector>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

// UTF-8 lead bytes 0xE4..0xE9 start the common CJK ideographs.
bool starts_with_cjk(const std::string& text) {
  // The cast to unsigned char is needed because plain char may be signed, and then 0xE4 would
  // compare as negative.
  return !text.empty() && static_cast<unsigned char>(text[0]) >= 0xE4 && static_cast<unsigned char>(text[0]) <= 0xE9;
}

class ProjectsTest : public ServiceTest {
 protected:
  ProjectsTest() : owner_(user("powner")) {
    // Requests use camelCase keys such as planStartDate, while responses use snake_case such as
    // plan_start_date.
    Answer a = owner_.post("/projects", {{"name", "官网改版"},
                                         {"description", "一期"},
                                         {"color", "#4F79FF"},
                                         {"amount", 10000},
                                         {"planStartDate", "2024-05-01"},
                                         {"planEndDate", "2024-06-30"}});
    EXPECT_EQ(a.status, 201) << a.raw;
    project_ = a.data()["id"];
    base_ = "/projects/" + project_;
  }
  void add_member(const std::string& account, const std::string& role) {
    Answer a = owner_.post(base_ + "/members", {{"userId", account}, {"role", role}});
    // ASSERT inside a void helper only leaves the helper; the calling test continues.
    ASSERT_EQ(a.status, 201) << a.raw;
  }

  ApiClient owner_;
  std::string project_;
  std::string base_;
};

TEST_F(ProjectsTest, CreateReadListAndPartialUpdate) {
  Answer got = owner_.get(base_);
  ASSERT_EQ(got.status, 200);
  const json& p = got.data();
  EXPECT_EQ(p["name"], "官网改版");
  EXPECT_EQ(p["status"], "active");
  EXPECT_DOUBLE_EQ(p["amount"].get<double>(), 10000);
  // A project with no payments has received_amount 0.
  EXPECT_DOUBLE_EQ(p["received_amount"].get<double>(), 0);
  EXPECT_EQ(p["plan_start_date"], "2024-05-01");
  EXPECT_EQ(p["plan_end_date"], "2024-06-30");

  // Archiving sends the status alone; every other field stays.
  Answer archived = owner_.put(base_, {{"status", "archived"}});
  ASSERT_EQ(archived.status, 200) << archived.raw;
  EXPECT_EQ(archived.data()["status"], "archived");
  EXPECT_EQ(archived.data()["name"], "官网改版");
  EXPECT_EQ(archived.data()["plan_end_date"], "2024-06-30");

  // The second project defaults to active, so each status filter returns one project.
  owner_.post("/projects", {{"name", "第二个项目"}});
  EXPECT_EQ(owner_.get("/projects").data().size(), 2u);
  json archived_only = owner_.get("/projects?status=archived").data();
  ASSERT_EQ(archived_only.size(), 1u);
  EXPECT_EQ(archived_only[0]["id"], project_);
  EXPECT_EQ(owner_.get("/projects?status=active").data().size(), 1u);

  // Null clears a date, an empty string clears the description, and an amount with two decimals is
  // accepted.
  Answer cleared = owner_.put(base_, {{"planStartDate", nullptr}, {"description", ""}, {"amount", 12.34}});
  EXPECT_TRUE(cleared.data()["plan_start_date"].is_null());
  EXPECT_EQ(cleared.data()["description"], "");
  EXPECT_DOUBLE_EQ(cleared.data()["amount"].get<double>(), 12.34);
}

TEST_F(ProjectsTest, ValidationFailuresNameTheField) {
  struct Case {
    json body;
    const char* message;
  };
  // Each body must be refused with 400 and its field's message: a one-character name, a color not
  // in #RRGGBB form, a negative amount, three decimals, a string amount, an impossible date such
  // as February 30, an end date before the start date, and an unknown status.
  const Case cases[] = {
      {{{"name", "A"}}, "项目名称长度在 2 到 100 个字符"},
      {{{"name", "正常"}, {"color", "red"}}, "项目颜色格式不正确，应为 #RRGGBB"},
      {{{"name", "正常"}, {"amount", -1}}, "合同金额必须是 0 到 1000000000000 之间的数字"},
      {{{"name", "正常"}, {"amount", 1.234}}, "合同金额最多保留两位小数"},
      {{{"name", "正常"}, {"amount", "100"}}, "合同金额的类型不正确"},
      {{{"name", "正常"}, {"planStartDate", "2024-02-30"}}, "计划开始日期格式不正确，应为 YYYY-MM-DD"},
      {{{"name", "正常"}, {"planStartDate", "2024-06-01"}, {"planEndDate", "2024-05-01"}},
       "计划结束日期不能早于开始日期"},
      {{{"name", "正常"}, {"status", "deleted"}}, "项目状态的取值无效"},
  };
  for (const Case& c : cases) {
    Answer a = owner_.post("/projects", c.body);
    EXPECT_EQ(a.status, 400) << c.body;
    EXPECT_EQ(a.message(), c.message) << c.body;
  }
  // Only the fixture's project exists, so no refused body created anything.
  EXPECT_EQ(owner_.get("/projects").data().size(), 1u);
}

TEST_F(ProjectsTest, MembersAddByIdAccountOrEmailAndOwnerStays) {
  // "byaccount" and "bymail" are only signed up so they can be added by account name and by email.
  ApiClient by_id = user("byid");
  user("byaccount");
  user("bymail");
  EXPECT_EQ(owner_.post(base_ + "/members", {{"userId", by_id.user_id()}, {"role", "editor"}}).status, 201);
  add_member("byaccount", "admin");
  Answer via_mail = owner_.post(base_ + "/members", {{"userId", "bymail@example.com"}, {"role", "viewer"}});
  ASSERT_EQ(via_mail.status, 201);
  EXPECT_EQ(via_mail.data()["account"], "bymail");
  EXPECT_EQ(via_mail.data()["role"], "viewer");

  json members = owner_.get(base_ + "/members").data();
  // There are 4 members, the owner plus three added ones, and the owner is listed first.
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0]["role"], "owner");
  EXPECT_EQ(members[0]["account"], "powner");
  for (const auto& m : members) {
    for (const char* key : {"user_id", "nickname", "account", "email", "avatar", "role", "joined_at"}) {
      EXPECT_TRUE(m.contains(key)) << key;
    }
  }

  // "byid" as an account resolves to the user already added by id, so the result is 409. An
  // unknown name gives 404, and the owner role cannot be granted.
  EXPECT_EQ(owner_.post(base_ + "/members", {{"userId", "byid"}, {"role", "viewer"}}).status, 409);
  EXPECT_EQ(owner_.post(base_ + "/members", {{"userId", "nobody"}, {"role", "viewer"}}).status, 404);
  EXPECT_EQ(owner_.post(base_ + "/members", {{"userId", "bymail"}, {"role", "owner"}}).status, 400);

  // The owner cannot be removed, while an ordinary member can.
  EXPECT_EQ(owner_.del(base_ + "/members/" + owner_.user_id()).status, 403);
  EXPECT_EQ(owner_.del(base_ + "/members/" + by_id.user_id()).status, 200);
  // A removed member gets 404, the same answer as for a stranger.
  EXPECT_EQ(by_id.get(base_).status, 404) << "a removed member no longer sees the project";
  EXPECT_EQ(owner_.get(base_ + "/members").data().size(), 3u);
}

TEST_F(ProjectsTest, PaymentsAndReceivedAmount) {
  // projectId in the body must match the project in the path; a mismatch is refused below.
  Answer first = owner_.post(base_ + "/payments", {{"projectId", project_},
                                                   {"amount", 3000.5},
                                                   {"type", "initial"},
                                                   {"condition", "签约后"},
                                                   {"expectedDate", "2024-05-10"},
                                                   {"remark", "首款"}});
  ASSERT_EQ(first.status, 201) << first.raw;
  // New payments start as pending with no actual date.
  EXPECT_EQ(first.data()["status"], "pending");
  EXPECT_TRUE(first.data()["actual_date"].is_null());
  std::string first_id = first.data()["id"];
  Answer second = owner_.post(base_ + "/payments", {{"projectId", project_}, {"amount", 2000}, {"type", "final"}});
  std::string second_id = second.data()["id"];

  Answer updated = owner_.put(base_ + "/payments/" + second_id, {{"amount", 2500}, {"remark", "调整"}});
  ASSERT_EQ(updated.status, 200) << updated.raw;
  EXPECT_DOUBLE_EQ(updated.data()["amount"].get<double>(), 2500);
  // A partial update keeps the fields it does not send, so type stays "final".
  EXPECT_EQ(updated.data()["type"], "final");

  Answer completed = owner_.post(base_ + "/payments/" + first_id + "/complete", json::object());
  ASSERT_EQ(completed.status, 200) << completed.raw;
  EXPECT_EQ(completed.data()["status"], "completed");
  // Completion sets the actual date on the server.
  EXPECT_FALSE(completed.data()["actual_date"].is_null());
  // The second payment of 2500 is still pending, so the received amount is 3000.5 from the
  // completed payment alone.
  EXPECT_DOUBLE_EQ(owner_.get(base_).data()["received_amount"].get<double>(), 3000.5)
      << "received is the sum of completed instalments only";

  json list = owner_.get(base_ + "/payments").data();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], first_id) << "ordered by expected date, undated last";

  EXPECT_EQ(owner_.del(base_ + "/payments/" + first_id).status, 200);
  // Deleting the completed payment brings the received amount back to 0.
  EXPECT_DOUBLE_EQ(owner_.get(base_).data()["received_amount"].get<double>(), 0);
  EXPECT_EQ(owner_.post(base_ + "/payments", {{"projectId", "999"}, {"amount", 1}}).status, 400);
  EXPECT_EQ(owner_.post(base_ + "/payments", {{"type", "other"}}).status, 400) << "amount is required";
}

// Who may call what: one row per endpoint, one column per caller. Each call runs against a fresh
// project, so an earlier success (a deletion, a removal) never changes a later row.
TEST_F(ProjectsTest, RoleMatrix) {
  // The Actor values index both actors[] and each Case's expected array.
  enum Actor { kOwner, kAdmin, kEditor, kViewer, kStranger };
  ApiClient admin = user("padmin");
  ApiClient editor = user("peditor");
  ApiClient viewer = user("pviewer");
  ApiClient stranger = user("pstranger");
  ApiClient bystander = user("pbystander");
  // "pnewcomer" is only signed up, so the add-member case has a user who is not yet a member.
  user("pnewcomer");
  ApiClient* actors[] = {&owner_, &admin, &editor, &viewer, &stranger};

  struct Fresh {
    std::string base;
    std::string payment;
  };
  // Each fresh project has admin, editor, viewer and bystander members and one payment of 100;
  // bystander is the target of "remove another member".
  auto fresh_project = [&] {
    std::string base = "/projects/" + owner_.post("/projects", {{"name", "矩阵项目"}}).data()["id"].get<std::string>();
    for (auto [account, role] :
         {std::pair{"padmin", "admin"}, {"peditor", "editor"}, {"pviewer", "viewer"}, {"pbystander", "viewer"}}) {
      EXPECT_EQ(owner_.post(base + "/members", {{"userId", account}, {"role", role}}).status, 201);
    }
    std::string payment = owner_.post(base + "/payments", {{"amount", 100}}).data()["id"];
    return Fresh{base, base + "/payments/" + payment};
  };

  using Call = std::function<Answer(ApiClient&, const Fresh&)>;
  struct Case {
    const char* name;
    Call call;
    std::array<int, 5> expected;  // owner, admin, editor, viewer, stranger
  };
  // Strangers get 404 everywhere. The owner alone may delete the project and alone may not leave
  // it. Editors may only create project tasks, and viewers only read.
  const Case cases[] = {
      {"read project", [](ApiClient& c, const Fresh& f) { return c.get(f.base); }, {200, 200, 200, 200, 404}},
      {"rename project",
       [](ApiClient& c, const Fresh& f) {
         return c.put(f.base, {{"name", "改名"}});
       },
       {200, 200, 403, 403, 404}},
      {"delete project", [](ApiClient& c, const Fresh& f) { return c.del(f.base); }, {200, 403, 403, 403, 404}},
      {"list members",
       [](ApiClient& c, const Fresh& f) { return c.get(f.base + "/members"); },
       {200, 200, 200, 200, 404}},
      {"add member",
       [](ApiClient& c, const Fresh& f) {
         return c.post(f.base + "/members", {{"userId", "pnewcomer"}, {"role", "viewer"}});
       },
       {201, 201, 403, 403, 404}},
      {"remove another member",
       [&](ApiClient& c, const Fresh& f) { return c.del(f.base + "/members/" + bystander.user_id()); },
       {200, 200, 403, 403, 404}},
      {"remove oneself",
       [](ApiClient& c, const Fresh& f) { return c.del(f.base + "/members/" + c.user_id()); },
       {403, 200, 200, 200, 404}},
      {"remove the owner",
       [&](ApiClient& c, const Fresh& f) { return c.del(f.base + "/members/" + owner_.user_id()); },
       {403, 403, 403, 403, 404}},
      {"list payments",
       [](ApiClient& c, const Fresh& f) { return c.get(f.base + "/payments"); },
       {200, 200, 200, 200, 404}},
      {"add payment",
       [](ApiClient& c, const Fresh& f) {
         return c.post(f.base + "/payments", {{"amount", 1}});
       },
       {201, 201, 403, 403, 404}},
      {"edit payment",
       [](ApiClient& c, const Fresh& f) {
         return c.put(f.payment, {{"amount", 1}});
       },
       {200, 200, 403, 403, 404}},
      {"complete payment",
       [](ApiClient& c, const Fresh& f) { return c.post(f.payment + "/complete", json::object()); },
       {200, 200, 403, 403, 404}},
      {"delete payment", [](ApiClient& c, const Fresh& f) { return c.del(f.payment); }, {200, 200, 403, 403, 404}},
      {"create project task",
       [](ApiClient& c, const Fresh& f) {
         // projectId is the last path segment of f.base, the new project's id.
         return c.post("/tasks", {{"title", "任务"}, {"projectId", f.base.substr(f.base.rfind('/') + 1)}});
       },
       {201, 201, 201, 403, 404}},
  };
  for (const Case& c : cases) {
    for (int actor = kOwner; actor <= kStranger; ++actor) {
      // A new project is made for each of the 14 cases and each of the 5 actors, so 70 projects in
      // all, and no call sees another's effects.
      Fresh fresh = fresh_project();
      Answer a = c.call(*actors[actor], fresh);
      EXPECT_EQ(a.status, c.expected[actor]) << c.name << " by actor " << actor << ": " << a.raw;
      if (a.status == 403) {
        // Each 403 must carry a message whose first character is a CJK ideograph.
        EXPECT_TRUE(starts_with_cjk(a.message())) << "a Chinese refusal: " << a.raw;
      }
    }
  }
}

TEST_F(ProjectsTest, UserIdsAreOpaqueAndCannotBeCounted) {
  ApiClient colleague = user("colleague");
  const std::string& id = colleague.user_id();
  // A user id is 32 lowercase hexadecimal characters.
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(colleague.get("/auth/me").data()["id"], id);
  EXPECT_NE(owner_.user_id(), id);

  // Small integers are not user ids, and each answers 404 with the user-not-found message.
  for (const char* guess : {"1", "2", "3"}) {
    Answer a = owner_.post(base_ + "/members", {{"userId", guess}, {"role", "viewer"}});
    EXPECT_EQ(a.status, 404) << guess;
    EXPECT_EQ(a.message(), "用户不存在");
  }
  Answer added = owner_.post(base_ + "/members", {{"userId", id}, {"role", "editor"}});
  ASSERT_EQ(added.status, 201) << added.raw;
  EXPECT_EQ(added.data()["user_id"], id);
  // owner_id also uses the opaque form.
  EXPECT_EQ(owner_.get(base_).data()["owner_id"], owner_.user_id());

  // assigneeId accepts the opaque id of a project member.
  std::string task =
      owner_.post("/tasks", {{"title", "分派"}, {"projectId", project_}, {"assigneeId", id}}).data()["id"];
  json read = owner_.get("/tasks/" + task).data();
  EXPECT_EQ(read["assignee_id"], id);
  EXPECT_EQ(read["creator_id"], owner_.user_id());
}

TEST_F(ProjectsTest, AMemberLeavesAndNoLongerSeesAddresses) {
  ApiClient member = user("leaver");
  add_member("leaver", "editor");
  // While still a member, the editor sees the owner's email address in the member list.
  ASSERT_NE(member.get(base_ + "/members").raw.find("powner@example.com"), std::string::npos);
  ASSERT_EQ(member.del(base_ + "/members/" + member.user_id()).status, 200);
  // After leaving, both answers are 404 and carry no email address.
  for (const Answer& a : {member.get(base_ + "/members"), member.get(base_)}) {
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.raw.find("@example.com"), std::string::npos);
  }
  EXPECT_EQ(owner_.get(base_ + "/members").data().size(), 1u);
  // Removing the owner is refused with a message naming the rule.
  EXPECT_EQ(owner_.del(base_ + "/members/" + owner_.user_id()).message(), "不能移除项目所有者");
}

TEST_F(ProjectsTest, ConcurrentAddsOfOneMemberAnswer409) {
  user("racer");
  constexpr int kCallers = 8;
  // Each thread writes only its own slot, so no two threads share a status.
  std::array<int, kCallers> statuses{};
  std::vector<std::thread> callers;
  for (int i = 0; i < kCallers; ++i) {
    // All eight threads use the same owner_ client at once, and exactly one add may succeed.
    callers.emplace_back([&, i] {
      statuses[i] = owner_.post(base_ + "/members", {{"userId", "racer"}, {"role", "viewer"}}).status;
    });
  }
  for (auto& caller : callers) caller.join();
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 201), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 409), kCallers - 1);
  // A later add with a different role is still a duplicate.
  Answer again = owner_.post(base_ + "/members", {{"userId", "racer"}, {"role", "admin"}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.message(), "该用户已是项目成员");
}

TEST_F(ProjectsTest, AmountsAreBoundedAndSumsStayExact) {
  struct Case {
    json amount;
    int status;
  };
  // 1e12 is the inclusive upper bound and 0.01 the smallest accepted amount; 1e12 + 0.01 and -0.01
  // are refused.
  for (const Case& c : {Case{1e12, 201}, Case{1e12 + 0.01, 400}, Case{0.01, 201}, Case{-0.01, 400}}) {
    EXPECT_EQ(owner_.post("/projects", {{"name", "金额"}, {"amount", c.amount}}).status, c.status) << c.amount;
  }
  // Single payments have the same upper bound as project amounts.
  Answer too_big = owner_.post(base_ + "/payments", {{"amount", 1e12 + 1}});
  EXPECT_EQ(too_big.status, 400);
  EXPECT_EQ(too_big.message(), "回款金额必须是 0 到 1000000000000 之间的数字");

  std::vector<std::string> payments;
  // Ten payments of 1e12 reach the project total cap of 1e13, so one more payment of 0.01 is
  // refused.
  for (int i = 0; i < 10; ++i) {
    Answer a = owner_.post(base_ + "/payments", {{"amount", 1e12}});
    ASSERT_EQ(a.status, 201) << a.raw;
    payments.push_back(a.data()["id"]);
  }
  Answer over = owner_.post(base_ + "/payments", {{"amount", 0.01}});
  EXPECT_EQ(over.status, 400);
  EXPECT_EQ(over.message(), "项目的收款记录合计不能超过 10000000000000 元");
  // Setting a payment to its current amount keeps the total at 1e13, so the payment being edited
  // is not counted twice.
  EXPECT_EQ(owner_.put(base_ + "/payments/" + payments[0], {{"amount", 1e12}}).status, 200)
      << "its own amount is no extra";

  for (const std::string& id : payments) owner_.post(base_ + "/payments/" + id + "/complete", json::object());
  Answer list = owner_.get("/projects");
  ASSERT_EQ(list.status, 200) << list.raw;
  auto listed =
      std::find_if(list.data().begin(), list.data().end(), [&](const json& p) { return p["id"] == project_; });
  ASSERT_NE(listed, list.data().end());
  // Ten times 1e12 is exactly 1e13 in a double, so exact equality is expected rather than a near
  // match.
  EXPECT_EQ((*listed)["received_amount"].get<double>(), 1e13);
}

TEST_F(ProjectsTest, NonMembersSeeNothing) {
  ApiClient stranger = user("outsider");
  Answer payment = owner_.post(base_ + "/payments", {{"amount", 100}});
  std::string payment_path = base_ + "/payments/" + payment.data()["id"].get<std::string>();
  // The calls run in array order while the array is built; each must answer 404 without the
  // project name in the body.
  const Answer attempts[] = {
      stranger.get(base_),
      stranger.put(base_, {{"name", "闯入者"}}),
      stranger.del(base_),
      stranger.get(base_ + "/members"),
      stranger.post(base_ + "/members", {{"userId", "outsider"}, {"role", "admin"}}),
      stranger.get(base_ + "/payments"),
      stranger.post(base_ + "/payments", {{"amount", 1}}),
      stranger.put(payment_path, {{"amount", 1}}),
      stranger.post(payment_path + "/complete", json::object()),
      stranger.del(payment_path),
  };
  for (const Answer& a : attempts) {
    EXPECT_EQ(a.status, 404) << a.raw;
    EXPECT_EQ(a.raw.find("官网改版"), std::string::npos);
  }
  EXPECT_TRUE(stranger.get("/projects").data().empty());
  // The refused calls changed nothing: one member, and the payment still pending.
  EXPECT_EQ(owner_.get(base_ + "/members").data().size(), 1u);
  EXPECT_EQ(owner_.get(base_ + "/payments").data()[0]["status"], "pending");

  // A payment id of another project is unknown under this one.
  Answer other = stranger.post("/projects", {{"name", "外人项目"}});
  std::string other_payment =
      stranger.post("/projects/" + other.data()["id"].get<std::string>() + "/payments", {{"amount", 5}}).data()["id"];
  // A payment is looked up only within the project in its path.
  EXPECT_EQ(owner_.put(base_ + "/payments/" + other_payment, {{"amount", 1}}).status, 404);
}

TEST_F(ProjectsTest, DeleteRemovesTasksMembersAndPayments) {
  ApiClient member = user("pmember");
  add_member("pmember", "editor");
  std::string task = owner_.post("/tasks", {{"title", "项目任务"}, {"projectId", project_}}).data()["id"];
  owner_.post(base_ + "/payments", {{"amount", 100}});
  ASSERT_EQ(owner_.del(base_).status, 200);
  EXPECT_EQ(owner_.get(base_).status, 404);
  // Deleting the project also removes its tasks, and the former member no longer sees tasks or
  // projects.
  EXPECT_EQ(owner_.get("/tasks/" + task).status, 404);
  EXPECT_TRUE(member.get("/tasks").data().empty());
  EXPECT_TRUE(member.get("/projects").data().empty());
}

}  // namespace
}  // namespace tarnwell::test
