// GET /search over 100,000 tasks (half personal, half spread over 20 projects of the same
// user), 10,000 notes and 10,000 documents: p50 and p99 latency for two-, three- and
// six-character queries, beside a trivial GET /auth/me as the reference, and the space the
// search indexes take in the database.
#include <httplib.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "core/text_index.hpp"
#include "service.hpp"

using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The counts below size the bulk fill: 100,000 + 10,000 + 10,000 rows are written in one
// transaction.
constexpr int kTasks = 100000;
constexpr int kNotes = 10000;
constexpr int kDocuments = 10000;
constexpr int kProjects = 20;
// Each path is requested 200 times; measure then reads p50 at sorted index 100 and p99 at index
// 198.
constexpr int kRounds = 200;
// title_of and description_of index these eight words modulo 8.
const char* const kWords[] = {"接口联调", "周报",     "客户回访", "官网改版",
                              "数据迁移", "测试用例", "需求评审", "发布上线"};

// Percent-encodes every byte that isalnum rejects. Each byte of a multi-byte UTF-8 character
// becomes %XX, and the space in "周报 第99" becomes %20. The buffer holds three characters plus the
// terminator.
std::string url_encoded(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char buffer[4];
    std::snprintf(buffer, sizeof buffer, "%%%02X", c);
    out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(buffer);
  }
  return out;
}

// Any failing statement prints SQLite's message and ends the whole benchmark with exit status 1.
void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error);
    std::exit(1);
  }
}

// Answers the first column of the first row, or -1 when preparation fails or no row comes back.
std::int64_t single_integer(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  std::int64_t value = -1;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW) {
    value = sqlite3_column_int64(statement, 0);
  }
  sqlite3_finalize(statement);
  return value;
}

// The text of the i-th record: one of the words, a number, and two more words.
std::string title_of(int i) { return std::string(kWords[i % 8]) + " 第" + std::to_string(i) + "项"; }
// The two words come from i / 8 and i / 64, so for i = 100 they are kWords[4] (12 % 8) and
// kWords[1], while the title uses kWords[100 % 8] = kWords[4].
std::string description_of(int i) { return std::string("涉及") + kWords[(i / 8) % 8] + "与" + kWords[(i / 64) % 8]; }

// Runs `insert` once per record, binding the user, the record's project (or null) and its number.
void fill(sqlite3* db, const char* sql, int count, std::int64_t user_id, const std::vector<std::int64_t>& projects,
          void (*bind_text)(sqlite3_stmt*, int)) {
  // Prepared once and reused for every row; a failed prepare ends the run.
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &insert, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
    std::exit(1);
  }
  for (int i = 0; i < count; ++i) {
    sqlite3_bind_int64(insert, 1, user_id);
    // Even-numbered records get a null project. Odd ones take projects[i % projects.size()], e.g.
    // i = 21 with 20 projects takes projects[1].
    if (i % 2 == 0)
      sqlite3_bind_null(insert, 2);
    else
      sqlite3_bind_int64(insert, 2, projects[i % projects.size()]);
    bind_text(insert, i);
    sqlite3_step(insert);
    // Reset makes the statement ready to step again; the next iteration overwrites all four
    // bindings.
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
}

void bind_title_and_description(sqlite3_stmt* insert, int i) {
  // SQLITE_TRANSIENT makes SQLite copy the text, because the strings from title_of and
  // description_of are temporaries that die at the end of the statement.
  sqlite3_bind_text(insert, 3, title_of(i).c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(insert, 4, description_of(i).c_str(), -1, SQLITE_TRANSIENT);
}

// Inserts straight into the store (the triggers keep the indexes, as for every write).
void fill_records(const std::filesystem::path& file, const std::vector<std::int64_t>& projects) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // This connection writes rows whose triggers update the search indexes, so the bigram tokenizer
  // they use must be registered here as well as in the service.
  tarnwell::register_bigram_tokenizer(db);
  // The service has the same file open; lock contention waits up to 5 s instead of failing at
  // once.
  sqlite3_busy_timeout(db, 5000);
  // The answers carry the user's public id; the rows need the store's own.
  const std::int64_t user_id = single_integer(db, "SELECT id FROM users WHERE account = 'bench'");
  // IMMEDIATE takes the write lock before the first insert, and one transaction around all rows
  // avoids a commit per row.
  exec(db, "BEGIN IMMEDIATE");
  fill(db,
       "INSERT INTO tasks (creator_id, project_id, title, description, status, priority, created_at,"
       " updated_at) VALUES (?, ?, ?, ?, 'todo', 'medium', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
       kTasks, user_id, projects, bind_title_and_description);
  // Notes are personal: the project slot is bound as "pinned" (null or the project's id taken as true).
  fill(db,
       "INSERT INTO notes (owner_id, pinned, content, order_index, created_at, updated_at)"
       " VALUES (?1, ?2 IS NOT NULL, ?3 || char(10) || ?4, 0, '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
       kNotes, user_id, projects, bind_title_and_description);
  fill(db,
       "INSERT INTO documents (uploader_id, project_id, title, description, file_name, file_size,"
       " storage_provider, storage_path, created_at, updated_at) VALUES (?, ?, ?, ?, 'file.pdf', 1, 'local',"
       " 'bench', '2026-01-01T00:00:00Z', '2026-01-01T00:00:00Z')",
       kDocuments, user_id, projects, bind_title_and_description);
  exec(db, "COMMIT");
  // Truncating the write-ahead log moves every written page into the main file, so the page count
  // below covers the whole fill.
  exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  const std::int64_t total =
      single_integer(db, "SELECT page_count * page_size FROM pragma_page_count, pragma_page_size");
  // Sums the stored pages of every table and index whose name matches search_% (in LIKE the
  // underscore matches any single character).
  const std::int64_t index = single_integer(db, "SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'search_%'");
  std::printf("database %.1f MB, of which the search indexes %.1f MB (%.0f%%)\n", total / 1048576.0, index / 1048576.0,
              100.0 * index / total);
  sqlite3_close(db);
}

struct Latency {
  double p50, p99;
};

Latency measure(httplib::Client& client, const httplib::Headers& headers, const std::string& path) {
  std::vector<double> ms;
  for (int i = 0; i < kRounds; ++i) {
    const auto begin = Clock::now();
    auto answer = client.Get(path.c_str(), headers);
    if (!answer || answer->status != 200) {
      std::fprintf(stderr, "%s failed\n", path.c_str());
      std::exit(1);
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - begin).count());
  }
  std::ranges::sort(ms);
  // With kRounds = 200, these are elements 100 and 198 of the sorted times.
  return {ms[ms.size() / 2], ms[ms.size() * 99 / 100]};
}

}  // namespace

int main() {
  // Unbuffered output makes the "filling" line appear before the long insert instead of after it.
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-search-bench-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so pattern then holds the path of the created directory.
  if (!mkdtemp(pattern.data())) return 1;
  const std::filesystem::path dir = pattern;
  tarnwell::Config config;
  // Port 0 lets bind pick a free port, which it returns.
  config.port = 0;
  config.data_dir = dir;
  auto service = std::make_unique<tarnwell::Service>(config);
  const int port = service->bind();
  // run blocks on this thread until stop is called at the end of main.
  std::thread runner([&] { service->run(); });

  httplib::Client client("127.0.0.1", port);
  const json user = {
      {"email", "bench@example.cn"}, {"account", "bench"}, {"nickname", "压测"}, {"password", "secret-1"}};
  client.Post("/api/v1/auth/register", user.dump(), "application/json");
  auto login = client.Post("/api/v1/auth/login", json{{"account", "bench"}, {"password", "secret-1"}}.dump(),
                           "application/json");
  // The register answer is not checked; the access token is taken from the login answer's data
  // object.
  const json session = json::parse(login->body)["data"];
  const httplib::Headers headers{{"Authorization", "Bearer " + session["accessToken"].get<std::string>()}};
  std::vector<std::int64_t> projects;
  for (int i = 0; i < kProjects; ++i) {
    auto made =
        client.Post("/api/v1/projects", headers, json{{"name", "项目" + std::to_string(i)}}.dump(), "application/json");
    // Project ids arrive as strings in data.id and are parsed to integers for binding into
    // project_id.
    projects.push_back(std::stoll(json::parse(made->body)["data"]["id"].get<std::string>()));
  }
  std::printf("filling %d tasks, %d notes, %d documents...\n", kTasks, kNotes, kDocuments);
  // Rows go straight into the service's database file rather than through the API, which keeps the
  // fill of 120,000 rows short.
  fill_records(dir / "tarnwell.db", projects);

  const Latency reference = measure(client, headers, "/api/v1/auth/me");
  std::printf("%-34s p50 %6.2f ms  p99 %6.2f ms\n", "reference GET /auth/me", reference.p50, reference.p99);
  const std::pair<const char*, const char*> queries[] = {
      {"2 chars, common", "周报"},   {"2 chars, absent", "无此"},    {"3 chars, common", "接口联"},
      {"3 chars, absent", "无此词"}, {"6 chars, rare", "周报 第99"}, {"6 chars, absent", "无此词无此词"},
  };
  for (const auto& [label, q] : queries) {
    // limit=5 caps each answer, so the timings reflect the lookup more than the size of the
    // response body.
    const Latency latency = measure(client, headers, "/api/v1/search?limit=5&q=" + url_encoded(q));
    std::printf("GET /search %-22s p50 %6.2f ms  p99 %6.2f ms  (target p99 < 20 ms)\n", label, latency.p50,
                latency.p99);
  }
  // The service is stopped and its thread joined before the object is destroyed, and only then is
  // the data directory removed.
  service->stop();
  runner.join();
  service.reset();
  std::filesystem::remove_all(dir);
}
