#include <gtest/gtest.h>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

class ProjectsTest : public ServiceTest {
 protected:
  ProjectsTest() : owner_(user("powner")) {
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
  EXPECT_DOUBLE_EQ(p["received_amount"].get<double>(), 0);
  EXPECT_EQ(p["plan_start_date"], "2024-05-01");
  EXPECT_EQ(p["plan_end_date"], "2024-06-30");

  // Archiving sends the status alone; every other field stays.
  Answer archived = owner_.put(base_, {{"status", "archived"}});
  ASSERT_EQ(archived.status, 200) << archived.raw;
  EXPECT_EQ(archived.data()["status"], "archived");
  EXPECT_EQ(archived.data()["name"], "官网改版");
  EXPECT_EQ(archived.data()["plan_end_date"], "2024-06-30");

  owner_.post("/projects", {{"name", "第二个项目"}});
  EXPECT_EQ(owner_.get("/projects").data().size(), 2u);
  json archived_only = owner_.get("/projects?status=archived").data();
  ASSERT_EQ(archived_only.size(), 1u);
  EXPECT_EQ(archived_only[0]["id"], project_);
  EXPECT_EQ(owner_.get("/projects?status=active").data().size(), 1u);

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
  EXPECT_EQ(owner_.get("/projects").data().size(), 1u);
}

TEST_F(ProjectsTest, MembersAddByIdAccountOrEmailAndOwnerStays) {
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
  ASSERT_EQ(members.size(), 4u);
  EXPECT_EQ(members[0]["role"], "owner");
  EXPECT_EQ(members[0]["account"], "powner");
  for (const auto& m : members) {
    for (const char* key : {"user_id", "nickname", "account", "email", "avatar", "role", "joined_at"}) {
      EXPECT_TRUE(m.contains(key)) << key;
    }
  }

  EXPECT_EQ(owner_.post(base_ + "/members", {{"userId", "byid"}, {"role", "viewer"}}).status, 409);
  EXPECT_EQ(owner_.post(base_ + "/members", {{"userId", "nobody"}, {"role", "viewer"}}).status, 404);
  EXPECT_EQ(owner_.post(base_ + "/members", {{"userId", "bymail"}, {"role", "owner"}}).status, 400);

  EXPECT_EQ(owner_.del(base_ + "/members/" + owner_.user_id()).status, 403);
  EXPECT_EQ(owner_.del(base_ + "/members/" + by_id.user_id()).status, 200);
  EXPECT_EQ(by_id.get(base_).status, 404) << "a removed member no longer sees the project";
  EXPECT_EQ(owner_.get(base_ + "/members").data().size(), 3u);
}

TEST_F(ProjectsTest, PaymentsAndReceivedAmount) {
  Answer first = owner_.post(base_ + "/payments", {{"projectId", project_},
                                                   {"amount", 3000.5},
                                                   {"type", "initial"},
                                                   {"condition", "签约后"},
                                                   {"expectedDate", "2024-05-10"},
                                                   {"remark", "首款"}});
  ASSERT_EQ(first.status, 201) << first.raw;
  EXPECT_EQ(first.data()["status"], "pending");
  EXPECT_TRUE(first.data()["actual_date"].is_null());
  std::string first_id = first.data()["id"];
  Answer second = owner_.post(base_ + "/payments", {{"projectId", project_}, {"amount", 2000}, {"type", "final"}});
  std::string second_id = second.data()["id"];

  Answer updated = owner_.put(base_ + "/payments/" + second_id, {{"amount", 2500}, {"remark", "调整"}});
  ASSERT_EQ(updated.status, 200) << updated.raw;
  EXPECT_DOUBLE_EQ(updated.data()["amount"].get<double>(), 2500);
  EXPECT_EQ(updated.data()["type"], "final");

  Answer completed = owner_.post(base_ + "/payments/" + first_id + "/complete", json::object());
  ASSERT_EQ(completed.status, 200) << completed.raw;
  EXPECT_EQ(completed.data()["status"], "completed");
  EXPECT_FALSE(completed.data()["actual_date"].is_null());
  EXPECT_DOUBLE_EQ(owner_.get(base_).data()["received_amount"].get<double>(), 3000.5)
      << "received is the sum of completed instalments only";

  json list = owner_.get(base_ + "/payments").data();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["id"], first_id) << "ordered by expected date, undated last";

  EXPECT_EQ(owner_.del(base_ + "/payments/" + first_id).status, 200);
  EXPECT_DOUBLE_EQ(owner_.get(base_).data()["received_amount"].get<double>(), 0);
  EXPECT_EQ(owner_.post(base_ + "/payments", {{"projectId", "999"}, {"amount", 1}}).status, 400);
  EXPECT_EQ(owner_.post(base_ + "/payments", {{"type", "other"}}).status, 400) << "amount is required";
}

TEST_F(ProjectsTest, RolesDecideWhoChangesWhat) {
  ApiClient admin = user("padmin");
  ApiClient editor = user("peditor");
  ApiClient viewer = user("pviewer");
  add_member("padmin", "admin");
  add_member("peditor", "editor");
  add_member("pviewer", "viewer");
  Answer payment = owner_.post(base_ + "/payments", {{"amount", 100}});
  std::string payment_path = base_ + "/payments/" + payment.data()["id"].get<std::string>();

  for (ApiClient* reader : {&editor, &viewer}) {
    EXPECT_EQ(reader->get(base_).status, 200);
    EXPECT_EQ(reader->get(base_ + "/members").status, 200);
    EXPECT_EQ(reader->get(base_ + "/payments").status, 200);
    EXPECT_EQ(reader->put(base_, {{"name", "改名"}}).status, 403);
    EXPECT_EQ(reader->post(base_ + "/members", {{"userId", "padmin"}, {"role", "viewer"}}).status, 403);
    EXPECT_EQ(reader->post(base_ + "/payments", {{"amount", 1}}).status, 403);
    EXPECT_EQ(reader->put(payment_path, {{"amount", 1}}).status, 403);
    EXPECT_EQ(reader->post(payment_path + "/complete", json::object()).status, 403);
    EXPECT_EQ(reader->del(payment_path).status, 403);
    EXPECT_EQ(reader->del(base_).status, 403);
  }
  EXPECT_EQ(owner_.get(base_).data()["name"], "官网改版");
  EXPECT_EQ(viewer.get(base_).data()["role"], "viewer");

  EXPECT_EQ(admin.put(base_, {{"name", "管理员改名"}}).status, 200);
  EXPECT_EQ(admin.post(payment_path + "/complete", json::object()).status, 200);
  EXPECT_EQ(admin.del(base_ + "/members/" + owner_.user_id()).status, 403);
}

TEST_F(ProjectsTest, NonMembersSeeNothing) {
  ApiClient stranger = user("outsider");
  Answer payment = owner_.post(base_ + "/payments", {{"amount", 100}});
  std::string payment_path = base_ + "/payments/" + payment.data()["id"].get<std::string>();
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
  EXPECT_EQ(owner_.get(base_ + "/members").data().size(), 1u);
  EXPECT_EQ(owner_.get(base_ + "/payments").data()[0]["status"], "pending");

  // A payment id of another project is unknown under this one.
  Answer other = stranger.post("/projects", {{"name", "外人项目"}});
  std::string other_payment =
      stranger.post("/projects/" + other.data()["id"].get<std::string>() + "/payments", {{"amount", 5}}).data()["id"];
  EXPECT_EQ(owner_.put(base_ + "/payments/" + other_payment, {{"amount", 1}}).status, 404);
}

TEST_F(ProjectsTest, DeleteRemovesTasksMembersAndPayments) {
  ApiClient member = user("pmember");
  add_member("pmember", "editor");
  std::string task = owner_.post("/tasks", {{"title", "项目任务"}, {"projectId", project_}}).data()["id"];
  owner_.post(base_ + "/payments", {{"amount", 100}});
  ASSERT_EQ(owner_.del(base_).status, 200);
  EXPECT_EQ(owner_.get(base_).status, 404);
  EXPECT_EQ(owner_.get("/tasks/" + task).status, 404);
  EXPECT_TRUE(member.get("/tasks").data().empty());
  EXPECT_TRUE(member.get("/projects").data().empty());
}

}  // namespace
}  // namespace tarnwell::test
