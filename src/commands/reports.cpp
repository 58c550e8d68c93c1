/*
 * Renders statistics, suggestions and sent decisions as JSON or as text. For JSON, Object builds
 * the record, Indented lays it out one level in, and JsonListWriter puts the bracket or comma
 * before it, so a list can be written piece by piece. Document runs a whole vector through the
 * same writer, which gives the same bytes as streaming the records. A writer serves one list: its
 * elements in order, then End.
 */
#include "commands/reports.h"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <utility>

#include "commands/json_report.h"
#include "model/reports.h"
#include "text/json.h"
#include "text/visible.h"

namespace commands {
namespace {

using Json = nlohmann::ordered_json;

// One element of a document's top-level list, laid out as the whole
// document lays it out: one level of indent in. Bytes that are not UTF-8
// (from the service) are replaced, never a reason to fail. A value's
// characters that would steer a terminal are written as escapes, as in every
// other form of the reports.
std::string Indented(const Json& element) {
  // The replace handler is needed because nlohmann's default throws on bytes that are not UTF-8.
  const std::string text = text::TerminalSafeJson(element.dump(2, ' ', false, Json::error_handler_t::replace));
  std::string out;
  // The extra eighth is an estimate of the added indents: 800 bytes reserve 900. A result that
  // needs more just reallocates.
  out.reserve(text.size() + text.size() / 8);
  // The first line has no line end before it, so the loop would leave it without its indent.
  out += "  ";
  for (char c : text) {
    out += c;
    // A line end inside the dump is always between tokens: strings escape theirs.
    if (c == '\n') out += "  ";
  }
  return out;
}

// ordered_json keeps the keys in the order written here, so moving a line changes the report's
// layout.
Json Object(const model::Statistics& s) {
  // Without a local time learningStartup is null, so the key is present in any case.
  const auto startup = model::LocalRfc3339(s.StartupTime);
  return {{"assetId", s.AssetId},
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
          {"recommendation", s.RecommendationDP}};
}

Json Object(const model::TuneEvent& e) {
  // Made an array from the start, so that an event without metrics gives [] and not null. Each
  // inner pair begins with a string, which makes nlohmann read the braces as an object.
  Json metrics = Json::array();
  for (const model::Metric& m : e.Metrics) metrics.push_back({{"metric", m.MetricKey}, {"count", m.Count}});
  return {{"assetId", e.AssetId},
          {"id", e.ID},
          {"tuningId", e.DisplayID},
          {"type", e.EventType},
          {"title", e.EventTitle},
          {"severity", e.Severity},
          {"decision", e.Decision},
          {"metrics", std::move(metrics)},
          {"attackTypes", e.AttackTypes}};
}

Json Object(const SentDecisions& s) {
  Json decisions = Json::array();
  for (const model::TuningDecision& d : s.decisions) decisions.push_back({{"id", d.ID}, {"decision", d.Decision}});
  return {{"assetId", s.assetId}, {"decisions", std::move(decisions)}};
}

// The record's type picks the Element overload, so a new kind of record needs an Object and an
// Element of its own.
template <typename Record>
std::string Document(const std::vector<Record>& records) {
  JsonListWriter writer;
  std::string out;
  for (const Record& r : records) out += writer.Element(r);
  return out + writer.End();
}

}  // namespace

// Dumps with the same settings as Indented, but without the extra level of indent and with a line
// end after the document.
std::string JsonReport(const Json& doc) {
  return text::TerminalSafeJson(doc.dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
}

std::string JsonListWriter::next(const std::string& element) {
  // exchange sets any_ and returns its old value, so the first element gets "[" and later ones a
  // comma. No line end follows the element, because only the next call shows whether a comma has
  // to come first.
  return (std::exchange(any_, true) ? ",\n" : "[\n") + element;
}

std::string JsonListWriter::Element(const model::Statistics& record) { return next(Indented(Object(record))); }
std::string JsonListWriter::Element(const model::TuneEvent& event) { return next(Indented(Object(event))); }
std::string JsonListWriter::Element(const SentDecisions& sent) { return next(Indented(Object(sent))); }

// Adds the line end the last element still lacks and closes the list. With no elements nothing has
// been opened, so the whole list is written here as "[]".
std::string JsonListWriter::End() const { return any_ ? "\n]\n" : "[]\n"; }

std::string StatisticsJson(const std::vector<model::Statistics>& records) { return Document(records); }

std::string EventsJson(const std::vector<model::TuneEvent>& events) { return Document(events); }

std::string SentJson(const std::vector<SentDecisions>& sent) { return Document(sent); }

std::string StatisticsText(const model::Statistics& record) {
  // A copy, so that the status can be replaced by its shown form before String formats it while
  // the caller's record keeps the raw value.
  model::Statistics shown = record;
  shown.Status = model::ShownLearningStatus(shown.Status);
  return std::string(model::kRecordSeparator) + shown.String();
}

std::string StatisticsText(const std::vector<model::Statistics>& records) {
  std::string out;
  for (const model::Statistics& s : records) out += StatisticsText(s);
  return out;
}

std::string EventText(const model::TuneEvent& e) {
  // The ID passes through Shown, so a line end or quote in it comes out escaped and cannot break
  // the record's layout.
  return std::string(model::kRecordSeparator) + "Event Id      : " + Shown(e.ID) + "\n" + e.String();
}

std::string EventsText(const std::vector<model::TuneEvent>& events) {
  std::string out;
  for (const model::TuneEvent& e : events) out += EventText(e);
  return out;
}

std::string SentText(const std::vector<SentDecisions>& sent, std::string_view verb) {
  std::string out;
  for (const SentDecisions& s : sent) {
    // Two decisions for asset a1 with the verb "sent" give "a1: 2 decisions sent", followed by one
    // indented line for each decision.
    out += fmt::format("{}: {} {} {}\n", Shown(s.assetId), s.decisions.size(),
                       s.decisions.size() == 1 ? "decision" : "decisions", verb);
    for (const model::TuningDecision& d : s.decisions) out += fmt::format("  {} {}\n", Shown(d.ID), Shown(d.Decision));
  }
  return out;
}

std::string Shown(std::string_view value) {
  std::string quoted = text::JsonString(value);
  // Cuts off the quotes around the JSON string and keeps its escapes. An empty value is just the
  // two quotes, so the length becomes 0 and the result is empty.
  return quoted.substr(1, quoted.size() - 2);
}

std::string DiagnosticLine(std::string_view line) {
  std::string out = text::Visible(line, text::LineEnds::Keep);
  // Adds a line end only where one is missing: "x" and "x\n" both give "x\n", and an empty message
  // gives a blank line. The empty test must come first, since back() needs a character.
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

}  // namespace commands
