// The document routes over HTTP: access rules, streamed uploads and content, categories, storage settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>

#include "test_support.hpp"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;
// Multipart boundary that separates the parts in post_upload's body.
constexpr const char* kBoundary = "----tarnwell-test-boundary";

struct Part {
  std::string name;
  std::string value;
};

// A multipart upload whose file part is produced in chunks, never held whole.
httplib::Result post_upload(int port, const std::string& token, const std::vector<Part>& fields,
                            const std::string& file_name, const std::string& media_type, std::uint64_t size,
                            const std::function<char(std::uint64_t)>& byte_at) {
  // head holds each text field and then the file part's headers, and tail closes the body. The
  // total is known in advance, so the request is sent with a fixed length. The provider builds
  // each chunk by absolute offset. With a 200-byte head and size 10, offset 205 is byte_at(5) and
  // offset 212 is tail[2].
  std::string head;
  for (const auto& field : fields) {
    head += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"" + field.name + "\"\r\n\r\n" +
            field.value + "\r\n";
  }
  head += std::string("--") + kBoundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" + file_name +
          "\"\r\nContent-Type: " + media_type + "\r\n\r\n";
  std::string tail = std::string("\r\n--") + kBoundary + "--\r\n";
  std::uint64_t total = head.size() + size + tail.size();
  httplib::Client client("127.0.0.1", port);
  // Long timeouts let uploads of hundreds of MiB finish.
  client.set_read_timeout(120, 0);
  client.set_write_timeout(120, 0);
  httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  return client.Post(
      "/api/v1/documents/upload", headers, total,
      [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        std::string chunk;
        // Each chunk is capped at 256 KiB, so the client never holds more than that of the body.
        std::size_t want = std::min<std::size_t>(length, 256 * 1024);
        for (std::size_t i = 0; i < want; ++i) {
          std::uint64_t at = offset + i;
          chunk += at < head.size()          ? head[at]
                   : at < head.size() + size ? byte_at(at - head.size())
                                             : tail[at - head.size() - size];
        }
        // The sink's result is returned, so a failed write stops the upload.
        return sink.write(chunk.data(), chunk.size());
      },
      std::string("multipart/form-data; boundary=") + kBoundary);
}

// Uploads text as text/plain and checks the status. It returns the data member, or null JSON when
// the body is not a JSON object.
json upload_text(ApiClient& user, int port, const std::string& text, std::vector<Part> fields,
                 const std::string& file_name = "note.txt", int expected = 201) {
  auto result = post_upload(port, user.access_token(), fields, file_name, "text/plain", text.size(),
                            [&](std::uint64_t i) { return text[i]; });
  EXPECT_TRUE(result);
  EXPECT_EQ(result->status, expected) << result->body;
  json body = json::parse(result->body, nullptr, false);
  return body.is_object() ? body["data"] : json();
}

// Adds the Range header only when one is given. query is appended as is, for example
// "?download=true".
httplib::Result get_content(int port, const std::string& token, const std::string& id, const std::string& range = "",
                            const std::string& query = "") {
  httplib::Client client("127.0.0.1", port);
  httplib::Headers headers = {{"Authorization", "Bearer " + token}};
  if (!range.empty()) headers.emplace("Range", range);
  return client.Get("/api/v1/documents/" + id + "/content" + query, headers);
}

// Returns the VmRSS value in KiB from /proc/self/status. stoull skips the spaces and stops at "
// kB". The function returns 0 when the line is absent.
std::uint64_t resident_kib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6));
  }
  return 0;
}

// Counts regular files only, since folders are created for keys. A missing folder counts as 0.
std::size_t files_under(const fs::path& dir) {
  if (!fs::exists(dir)) return 0;
  std::size_t count = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) count += entry.is_regular_file();
  return count;
}

class DocumentsTest : public ServiceTest {
 protected:
  int port() const { return server_.port(); }
};

// The project document is uploaded by an editor, and the personal one by its owner without a
// projectId. Anyone without read access gets 404, not 403, so the document's existence is not
// revealed. can_manage is true for the uploader, the project owner and a project admin.
TEST_F(DocumentsTest, AccessRulesByRole) {
  ApiClient owner = user("owner"), admin = user("admin"), member = user("member"), outsider = user("outsider");
  std::string project = owner.post("/projects", {{"name", "阿波罗"}}).data()["id"];
  ASSERT_EQ(owner.post("/projects/" + project + "/members", {{"userId", admin.user_id()}, {"role", "admin"}}).status,
            201);
  ASSERT_EQ(owner.post("/projects/" + project + "/members", {{"userId", member.user_id()}, {"role", "editor"}}).status,
            201);
  std::string project_doc =
      upload_text(member, port(), "project bytes", {{"title", "方案"}, {"projectId", project}})["id"];
  std::string personal_doc = upload_text(owner, port(), "personal bytes", {{"title", "私人"}})["id"];

  struct Case {
    std::string who;
    ApiClient* client;
    std::string doc;
    int read;   // content
    int write;  // PUT
    bool listed;
    bool can_manage;
  };
  const std::vector<Case> cases = {
      {"uploader", &member, project_doc, 200, 200, true, true},
      {"project owner", &owner, project_doc, 200, 200, true, true},
      {"project admin", &admin, project_doc, 200, 200, true, true},
      {"outsider", &outsider, project_doc, 404, 404, false, false},
      {"personal owner", &owner, personal_doc, 200, 200, true, true},
      {"another member", &member, personal_doc, 404, 404, false, false},
      {"admin of a project", &admin, personal_doc, 404, 404, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.who);
    auto content = get_content(port(), c.client->access_token(), c.doc);
    ASSERT_TRUE(content);
    EXPECT_EQ(content->status, c.read);
    EXPECT_EQ(
        c.client->put("/documents/" + c.doc, {{"title", "改名"}, {"description", ""}, {"categoryId", nullptr}}).status,
        c.write);
    json list = c.client->get("/documents").data();
    auto found = std::find_if(list.begin(), list.end(), [&](const json& d) { return d["id"] == c.doc; });
    EXPECT_EQ(found != list.end(), c.listed);
    if (found != list.end()) {
      EXPECT_EQ((*found)["can_manage"], c.can_manage);
    }
  }
  // A project member who is neither uploader nor admin reads but may not change.
  ApiClient viewer = user("viewer");
  owner.post("/projects/" + project + "/members", {{"userId", viewer.user_id()}, {"role", "viewer"}});
  EXPECT_EQ(get_content(port(), viewer.access_token(), project_doc)->status, 200);
  // Someone who can see the document gets 403 on writes, unlike an outsider's 404.
  EXPECT_EQ(viewer.put("/documents/" + project_doc, {{"title", "x"}}).status, 403);
  EXPECT_EQ(viewer.del("/documents/" + project_doc).status, 403);
  upload_text(viewer, port(), "x", {{"title", "x"}, {"projectId", project}}, "x.txt", 403);
  EXPECT_EQ(outsider.get("/documents?projectId=" + project + "&scope=project").status, 404);
  EXPECT_EQ(outsider.del("/documents/" + project_doc).status, 404);
  EXPECT_EQ(admin.del("/documents/" + project_doc).status, 200);
  EXPECT_EQ(get_content(port(), member.access_token(), project_doc)->status, 404);
}

// The list is written row by row; its bytes stay what the JSON library writes for the same records.
TEST_F(DocumentsTest, TheListAnswersTheJsonLibrarysBytes) {
  ApiClient alice = user("alice");
  std::string project = alice.post("/projects", {{"name", "文档项目"}}).data()["id"];
  upload_text(alice, port(), "one", {{"title", "标题 \"一\""}, {"description", "两行\n说明"}}, "说明.txt");
  upload_text(alice, port(), "two", {{"title", "项目文档"}, {"projectId", project}});
  for (const std::string& path : std::vector<std::string>{"/documents", "/documents?projectId=" + project}) {
    Answer list = alice.get(path);
    ASSERT_EQ(list.status, 200) << path << list.raw;
    EXPECT_EQ(list.raw, list.body.dump(-1, ' ', false, json::error_handler_t::replace)) << path;
    EXPECT_EQ(list.data().size(), path == "/documents" ? 2u : 1u) << path;
  }
  // A user with no documents gets the exact bytes of an empty list.
  EXPECT_EQ(user("bob").get("/documents").raw, R"({"code":0,"data":[],"message":"成功"})");
}

TEST_F(DocumentsTest, HostileNamesAreDisplayTextOnly) {
  ApiClient alice = user("alice");
  // The raw name is kept as display text with no extension. The storage path is still generated
  // under documents/.
  json doc = upload_text(alice, port(), "hello", {{"title", "t"}}, "../../x");
  EXPECT_EQ(doc["file_name"], "../../x");
  EXPECT_EQ(doc["file_extension"], "");
  EXPECT_TRUE(doc["storage_path"].get<std::string>().starts_with("documents/")) << doc["storage_path"];
  // The control bytes 0x01 and ESC are removed while "[31m" stays. The extension is lowercased to
  // "txt".
  json odd = upload_text(alice, port(), "hello", {{"title", "t"}}, "a\x01\x1b[31mb.TXT");
  EXPECT_EQ(odd["file_name"], "a[31mb.TXT");
  EXPECT_EQ(odd["file_extension"], "txt");
  auto content = get_content(port(), alice.access_token(), doc["id"], "", "?download=true");
  // The client library decodes header values, so only the plain part is compared here.
  EXPECT_TRUE(content->get_header_value("Content-Disposition").starts_with("attachment; filename=\".._.._x\";"));
  EXPECT_EQ(content->body, "hello");
}

// Uploads ten digits, so every range is easy to check by eye.
TEST_F(DocumentsTest, ContentHeadersAndRanges) {
  ApiClient alice = user("alice");
  std::string id = upload_text(alice, port(), "0123456789", {{"title", "数字"}}, "digits.txt")["id"];
  auto whole = get_content(port(), alice.access_token(), id);
  EXPECT_EQ(whole->status, 200);
  EXPECT_EQ(whole->body, "0123456789");
  EXPECT_EQ(whole->get_header_value("Content-Type"), "text/plain");
  EXPECT_EQ(whole->get_header_value("X-Content-Type-Options"), "nosniff");
  EXPECT_TRUE(whole->get_header_value("Content-Disposition").starts_with("inline;"));
  struct Case {
    std::string range;
    int status;
    std::string body;
    std::string content_range;
  };
  // A multi-range header falls back to a 200 with the whole body and no Content-Range. A start at
  // 10 on a 10-byte object gives 416, and its body is not compared.
  for (const Case& c : std::vector<Case>{{"bytes=2-4", 206, "234", "bytes 2-4/10"},
                                         {"bytes=-3", 206, "789", "bytes 7-9/10"},
                                         {"bytes=8-", 206, "89", "bytes 8-9/10"},
                                         {"bytes=0-1,4-5", 200, "0123456789", ""},
                                         {"bytes=10-", 416, "", ""}}) {
    SCOPED_TRACE(c.range);
    auto answer = get_content(port(), alice.access_token(), id, c.range);
    EXPECT_EQ(answer->status, c.status);
    if (c.status != 416) {
      EXPECT_EQ(answer->body, c.body);
    }
    EXPECT_EQ(answer->get_header_value("Content-Range"), c.content_range);
  }
  // HTML is never served for display.
  auto html = post_upload(port(), alice.access_token(), {{"title", "页面"}}, "p.html", "text/html", 6,
                          [](std::uint64_t) { return 'a'; });
  std::string html_id = json::parse(html->body)["data"]["id"];
  EXPECT_TRUE(get_content(port(), alice.access_token(), html_id)
                  ->get_header_value("Content-Disposition")
                  .starts_with("attachment;"));
}

TEST_F(DocumentsTest, CategoriesKeepTheirDocumentsAndTheirShape) {
  ApiClient alice = user("alice");
  std::string parent_id;
  std::vector<std::string> chain;
  // Builds a five-level chain, each new category under the previous one, and checks the returned
  // level.
  for (int level = 1; level <= 5; ++level) {
    json body = {{"name", "第" + std::to_string(level) + "级"}};
    if (!chain.empty()) body["parentId"] = chain.back();
    Answer created = alice.post("/documents/categories", body);
    ASSERT_EQ(created.status, 201) << created.raw;
    EXPECT_EQ(created.data()["level"], level);
    chain.push_back(created.data()["id"]);
  }
  EXPECT_EQ(alice.post("/documents/categories", {{"name", "第6级"}, {"parentId", chain.back()}}).message(),
            "分类最多 5 级");
  // Moving chain[1] under its own descendant chain[3] is refused with 400. Another user's category
  // answers 404.
  EXPECT_EQ(alice.put("/documents/categories/" + chain[1], {{"name", "x"}, {"parentId", chain[3]}}).status, 400);
  EXPECT_EQ(user("bob").put("/documents/categories/" + chain[0], {{"name", "x"}, {"parentId", nullptr}}).status, 404);

  std::string doc = upload_text(alice, port(), "x", {{"title", "t"}, {"categoryId", chain[4]}})["id"];
  // A category that still has children cannot be deleted. Deleting the leaf that holds a document
  // succeeds, and the document remains with category_id "".
  Answer refused = alice.del("/documents/categories/" + chain[3]);
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.message(), "该分类下还有子分类，请先删除或移走子分类");
  EXPECT_EQ(alice.del("/documents/categories/" + chain[4]).status, 200);
  json list = alice.get("/documents").data();
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]["id"], doc);
  EXPECT_EQ(list[0]["category_id"], "") << "the document stays, uncategorised";
  // Moving the level-3 category to the top makes it level 1. Its child's path label is rebuilt
  // from the new parent.
  json moved = alice.put("/documents/categories/" + chain[2], {{"name", "移到顶层"}, {"parentId", nullptr}}).data();
  EXPECT_EQ(moved["level"], 1);
  EXPECT_EQ(moved["children"][0]["path_label"], "移到顶层 / 第4级");
}

TEST_F(DocumentsTest, StorageSecretsAreMaskedAndKept) {
  ApiClient alice = user("alice");
  json settings = {{"provider", "tencent_cos"},
                   {"tencentCos",
                    {{"secretId", "AKIDexample"},
                     {"secretKey", "tencent-secret-0123456789"},
                     {"bucket", "docs-1250000000"},
                     {"region", "ap-shanghai"},
                     {"pathPrefix", ""},
                     {"customDomain", ""}}},
                   {"aliyunOss",
                    {{"accessKeyId", ""},
                     {"accessKeySecret", ""},
                     {"bucket", ""},
                     {"region", ""},
                     {"endpoint", ""},
                     {"pathPrefix", ""},
                     {"customDomain", ""}}}};
  // The answer masks the secret and reports, for each provider block, whether it is configured.
  // The raw text never contains the plain secret.
  Answer saved = alice.put("/auth/me/storage", settings);
  ASSERT_EQ(saved.status, 200) << saved.raw;
  EXPECT_EQ(saved.data()["tencentCos"]["secretKey"], "********6789");
  EXPECT_EQ(saved.data()["configuredProviders"], (json{{"tencentCos", true}, {"aliyunOss", false}}));
  EXPECT_EQ(saved.raw.find("tencent-secret"), std::string::npos);

  // Sending the masked value back keeps the secret; the database holds it sealed.
  json echoed = settings;
  echoed["tencentCos"]["secretKey"] = "********6789";
  echoed["tencentCos"]["bucket"] = "other-1250000000";
  ASSERT_EQ(alice.put("/auth/me/storage", echoed).status, 200);
  Answer read = alice.get("/auth/me/storage");
  EXPECT_EQ(read.data()["tencentCos"]["secretKey"], "********6789");
  EXPECT_EQ(read.data()["tencentCos"]["bucket"], "other-1250000000");
  // The database file on disk does not contain the plain secret.
  std::ifstream db_file(dir_.path() / "tarnwell.db", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(db_file)), {});
  EXPECT_EQ(bytes.find("tencent-secret"), std::string::npos);

  json incomplete = settings;
  incomplete["provider"] = "aliyun_oss";
  // Enabling aliyun_oss while its block is empty is refused. A user who never saved settings reads
  // provider "none".
  EXPECT_EQ(alice.put("/auth/me/storage", incomplete).status, 400);
  EXPECT_EQ(user("bob").get("/auth/me/storage").data()["provider"], "none");
}

// The deleted 3-byte document is excluded: 5 + 7 = 12 in total, 5 personal and 7 in the project.
// All of it is under "local".
TEST_F(DocumentsTest, UsageCountsPerProviderAndSpace) {
  ApiClient alice = user("alice");
  std::string project = alice.post("/projects", {{"name", "盘古项目"}}).data()["id"];
  upload_text(alice, port(), "12345", {{"title", "a"}});
  std::string gone = upload_text(alice, port(), "123", {{"title", "b"}})["id"];
  upload_text(alice, port(), "1234567", {{"title", "c"}, {"projectId", project}});
  alice.del("/documents/" + gone);
  json usage = alice.get("/auth/me/storage/usage").data();
  EXPECT_EQ(usage,
            (json{{"totalDocuments", 2},
                  {"totalSize", 12},
                  {"personalDocuments", 1},
                  {"personalSize", 5},
                  {"projectDocuments", 1},
                  {"projectSize", 7},
                  {"providers", json::array({{{"provider", "local"}, {"documentCount", 2}, {"totalSize", 12}}})}}));
  // Only two files remain under objects, so deletion also removed the stored bytes.
  EXPECT_EQ(files_under(dir_.path() / "objects"), 2u) << "the deleted document's bytes are gone";
}

class LimitedUploadTest : public ::testing::Test {
 protected:
  static Config limited() {
    Config config;
    // A 1 MiB limit, set against the 3 MiB upload below.
    config.upload_limit = 1024 * 1024;
    return config;
  }
  TempDir dir_;
  TestServer server_{dir_.path(), limited()};
};

TEST_F(LimitedUploadTest, OverTheLimitIsRefusedWithNothingStored) {
  ApiClient alice(server_.port());
  alice.sign_up_and_in("alice");
  auto result = post_upload(server_.port(), alice.access_token(), {{"title", "大文件"}}, "big.bin",
                            "application/octet-stream", 3 * 1024 * 1024, [](std::uint64_t) { return 'x'; });
  // The refusal comes before the body is read; a client still sending may see the connection close first.
  if (result) {
    EXPECT_EQ(result->status, 413);
    EXPECT_EQ(json::parse(result->body)["message"], "上传文件过大");
  }
  // Nothing was recorded, stored or left in tmp, whichever way the refusal reached the client.
  EXPECT_EQ(alice.get("/documents").data().size(), 0u);
  EXPECT_EQ(files_under(dir_.path() / "objects"), 0u);
  EXPECT_EQ(files_under(dir_.path() / "tmp"), 0u);
}

class LargeUploadTest : public ::testing::Test {
 protected:
  static Config roomy() {
    Config config;
    // The 300 MiB limit leaves room for the 200 MiB upload.
    config.upload_limit = 300u * 1024 * 1024;
    return config;
  }
  TempDir dir_;
  TestServer server_{dir_.path(), roomy()};
};

TEST_F(LargeUploadTest, TwoHundredMegabytesStreamThroughWithBoundedMemory) {
  ApiClient alice(server_.port());
  alice.sign_up_and_in("alice");
  constexpr std::uint64_t kSize = 200ull * 1024 * 1024;
  // The i >> 12 term shifts the pattern every 4096 bytes, so a wrong offset in the final range
  // shows.
  auto byte_at = [](std::uint64_t i) { return static_cast<char>((i * 31 + (i >> 12)) & 0xFF); };
  std::uint64_t before = resident_kib();
  std::atomic<bool> done = false;
  std::atomic<std::uint64_t> peak = before;
  // Samples resident memory every 20 ms until done is set. Only this thread writes peak, and the
  // main thread reads it after join.
  std::thread sampler([&] {
    while (!done) {
      peak = std::max<std::uint64_t>(peak, resident_kib());
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  auto result = post_upload(server_.port(), alice.access_token(), {{"title", "大文件"}}, "big.bin",
                            "application/octet-stream", kSize, byte_at);
  done = true;
  sampler.join();
  ASSERT_TRUE(result);
  ASSERT_EQ(result->status, 201) << result->body;
  // Growth above the starting resident size must stay under 32 MiB, that is 32 * 1024 KiB, while
  // 200 MiB passes through.
  EXPECT_LT(peak - before, 32u * 1024) << "resident memory grew by " << (peak - before) / 1024 << " MiB";
  std::string id = json::parse(result->body)["data"]["id"];
  // Fetches the last 4096 bytes with a suffix range and compares each against byte_at at its
  // absolute offset.
  auto tail = get_content(server_.port(), alice.access_token(), id, "bytes=-4096");
  ASSERT_EQ(tail->body.size(), 4096u);
  for (std::uint64_t i = 0; i < 4096; ++i) ASSERT_EQ(tail->body[i], byte_at(kSize - 4096 + i));
}

}  // namespace
}  // namespace tarnwell::test
