// Daily, weekly and monthly work reports: recognising the request, and writing the report from the workspace.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "assistant/workspace_context.hpp"
#include "assistant/zoned_time.hpp"

namespace tarnwell::assistant {

struct ReportRequest {
  std::string report_type;  // "daily", "weekly" or "monthly"
  std::string scope;        // "personal", "project" or "mixed"
  std::vector<std::string> project_names;
  Day day;
  std::string date_text;  // the day as the user said it
};

// "今天的日报", "本周周报", "帮我写个月报".
bool asks_for_report(std::string_view text);
ReportRequest read_report_request(std::string_view text, const WorkspaceContext& context, const ZonedNow& now);
nlohmann::json report_request_json(const ReportRequest& request);

std::string report_type_label(std::string_view report_type);  // 日报, 周报, 月报

// The report as the chat result and POST /assistant/report-draft give it.
nlohmann::json build_report_draft(const ReportRequest& request, const WorkspaceContext& context, const ZonedNow& now,
                                  const std::string& report_id);

}  // namespace tarnwell::assistant
