#include "commands/reports.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "model/reports.h"
#include "text/json.h"
#include "text/visible.h"

namespace commands {
namespace {

using Json = nlohmann::ordered_json;

std::string Dump(const Json& doc) {
  // Bytes that are not UTF-8 (from the service) are replaced, never a
  // reason to fail. A value's characters that would steer a terminal are
  // written as escapes, as in every other form of the reports.
  return text::TerminalSafeJson(doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

}  // namespace

std::string StatisticsJson(const std::vector<model::Statistics>& records) {
  Json doc = Json::array();
  for (const model::Statistics& s : records) {
    const auto startup = model::LocalRfc3339(s.StartupTime);
    doc.push_back({{"assetId", s.AssetId},
                   {"learningStatus", model::ShownLearningStatus(s.Status)},
                   {"status", s.Status},
                   {"totalRequests", s.TotalRequests},
                   {"criticalRequests", s.CriticalRequests},
                   {"highRequests", s.HighRequests},
                   {"uniqueUrls", s.UniqueURLs},
                   {"uniqueSources", s.UniqueSources},
                   {"learningStartup", startup ? Json(*startup) : Json(nullptr)},
                   {"startupTime", s.StartupTimeUnix},
                   {"legitimateRequests", s.LegitRequests},
                   {"maliciousRequests", s.MalicRequests},
                   {"learningLevel", s.ReadinessDP},
                   {"recommendation", s.RecommendationDP}});
  }
  return Dump(doc);
}

std::string EventsJson(const std::vector<model::TuneEvent>& events) {
  Json doc = Json::array();
  for (const model::TuneEvent& e : events) {
    Json metrics = Json::array();
    for (const model::Metric& m : e.Metrics) metrics.push_back({{"metric", m.MetricKey}, {"count", m.Count}});
    doc.push_back({{"assetId", e.AssetId},
                   {"id", e.ID},
                   {"tuningId", e.DisplayID},
                   {"type", e.EventType},
                   {"title", e.EventTitle},
                   {"severity", e.Severity},
                   {"decision", e.Decision},
                   {"metrics", std::move(metrics)},
                   {"attackTypes", e.AttackTypes}});
  }
  return Dump(doc);
}

std::string SentJson(const std::vector<SentDecisions>& sent) {
  Json doc = Json::array();
  for (const SentDecisions& s : sent) {
    Json decisions = Json::array();
    for (const model::TuningDecision& d : s.decisions) decisions.push_back({{"id", d.ID}, {"decision", d.Decision}});
    doc.push_back({{"assetId", s.assetId}, {"decisions", std::move(decisions)}});
  }
  return Dump(doc);
}

std::string StatisticsText(const std::vector<model::Statistics>& records) {
  std::string out;
  for (model::Statistics s : records) {
    s.Status = model::ShownLearningStatus(s.Status);
    out += model::kRecordSeparator;
    out += s.String();
  }
  return out;
}

std::string EventsText(const std::vector<model::TuneEvent>& events) {
  std::string out;
  for (const model::TuneEvent& e : events) {
    out += model::kRecordSeparator;
    out += "Event Id      : " + text::JsonEscaped(e.ID) + "\n";
    out += e.String();
  }
  return out;
}

std::string SentText(const std::vector<SentDecisions>& sent, std::string_view verb) {
  std::string out;
  for (const SentDecisions& s : sent) {
    out += fmt::format("{}: {} {} {}\n", text::JsonEscaped(s.assetId), s.decisions.size(),
                       s.decisions.size() == 1 ? "decision" : "decisions", verb);
    for (const model::TuningDecision& d : s.decisions)
      out += fmt::format("  {} {}\n", text::JsonEscaped(d.ID), text::JsonEscaped(d.Decision));
  }
  return out;
}

std::string DiagnosticLine(std::string_view line) {
  std::string out = text::Visible(line, text::LineEnds::Keep);
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

}  // namespace commands
