#include "model/tuning.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "support/records.h"

namespace {

// Reports show times in the machine's zone with its abbreviation; a POSIX
// zone rule needs no time-zone files. The zone the process had comes back
// when the object ends, so later tests see the machine's zone again.
class EasternEuropeanZone {
 public:
  EasternEuropeanZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
    ::setenv("TZ", "EET-2", 1);
    ::tzset();
  }
  ~EasternEuropeanZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  EasternEuropeanZone(const EasternEuropeanZone&) = delete;
  EasternEuropeanZone& operator=(const EasternEuropeanZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

using test_support::WorkedTuneEvent;

TEST(TuneEventText, ReportAndSummary) {
  struct Case {
    const char* name;
    model::TuneEvent event;
    std::string report, summary;
  };
  auto with = [](auto change) {
    model::TuneEvent e = WorkedTuneEvent();
    change(e);
    return e;
  };
  const Case cases[] = {
      {"worked example", WorkedTuneEvent(),
       "Tuning Id     : 2\n"
       "Asset Id      : shop-frontend\n"
       "Url           : /api/login\n"
       "Decision      : benign\n"
       "Severity      : High\n"
       "Metrics       :\n"
       "- Unique Urls: 4\n"
       "- Unique Sources: 2\n"
       "Attack Types  :\n"
       "- SQL Injection\n"
       "- Cross Site Scripting\n",
       "Url           /api/login - High"},
      {"source, undecided, no metrics, no attack types",
       with([](auto& e) {
         e.EventType = "source";
         e.EventTitle = "10.0.0.7";
         e.Decision = "undecided";
         e.Metrics.clear();
         e.AttackTypes.clear();
       }),
       "Tuning Id     : 2\nAsset Id      : shop-frontend\nSource        : 10.0.0.7\nSeverity      : High\n"
       "Metrics       :\nAttack Types  :\n[]\n",
       "Source        10.0.0.7 - High"},
      {"unknown type, events metric, filtered asset line",
       with([](auto& e) {
         e.EventType = "cookie";
         e.AssetId = "shop]";
         e.Metrics = {{"events", 3}, {"new_urls", 5}};
         e.AttackTypes = {"XSS"};
       }),
       "Tuning Id     : 2\n\nDecision      : benign\nSeverity      : High\nMetrics       :\n- Events: 3\n"
       "- Unique New_urls: 5\nAttack Types  :\n- XSS\n",
       " - High"},
      {"visible escapes, spaced colons, a comma cuts the title",
       with([](auto& e) {
         e.EventType = "URL";
         e.EventTitle = R"(ftp://h/a?x=1&y=<b>,tail:"q"\)";
         e.Decision = "malicious";
       }),
       R"(Tuning Id     : 2
Asset Id      : shop-frontend
Url           : ftp: //h/a?x=1\u0026y=\u003cb\u003e
tail: \q\\\
Decision      : malicious
Severity      : High
Metrics       :
- Unique Urls: 4
- Unique Sources: 2
Attack Types  :
- SQL Injection
- Cross Site Scripting
)",
       R"(Url           ftp://h/a?x=1&y=<b>,tail:"q"\ - High)"},
      {"parameter labels and values YAML must quote",
       with([](auto& e) {
         e.EventType = "parameterValue";
         e.EventTitle = "v";
         e.Metrics = {{"404", 1}, {"a: b", 2}, {"\u01c6ep \u00e9t\u00e9", 3}};
         e.AttackTypes = {"true", "-", "Injeção"};
       }),
       "Tuning Id     : 2\nAsset Id      : shop-frontend\nParameter value : v\nDecision      : benign\n"
       "Severity      : High\nMetrics       :\n- Unique \"404\": 1\n- Unique \"A: B\": 2\n"
       "- Unique \u01c5ep \u00c9t\u00e9: 3\nAttack Types  :\n"
       "- \"true\"\n- \"-\"\n- Injeção\n",
       "Parameter value v - High"},
      {"a title holding \"Attack Types\" ends the report there",
       with([](auto& e) {
         e.EventType = "parametername";
         e.EventTitle = "my Attack Types";
       }),
       "Tuning Id     : 2\nAsset Id      : shop-frontend\neventTitle:\n- SQL Injection\n- Cross Site Scripting\n",
       "Parameter name my Attack Types - High"},
      {"a title holding \"Metrics\" takes the metrics block",
       with([](auto& e) {
         e.EventTitle = "Metrics";
         e.Metrics = {{"urls", 1}};
         e.AttackTypes.clear();
       }),
       "Tuning Id     : 2\nAsset Id      : shop-frontend\neventTitle:\n- Unique Urls: 1\nDecision      : benign\n"
       "Severity      : High\nMetrics       :\n- Unique Urls: 1\nAttack Types  :\n[]\n",
       "Url           Metrics - High"},
      {"a comma before eventTitle leaves a piece without a colon",
       with([](auto& e) {
         e.EventTitle = "a,eventTitle b";
         e.Metrics.clear();
         e.AttackTypes.clear();
       }),
       "Tuning Id     : 2\nAsset Id      : shop-frontend\nUrl           : a\neventTitle b\nDecision      : benign\n"
       "Severity      : High\nMetrics       :\nAttack Types  :\n[]\n",
       "Url           a,eventTitle b - High"},
      // JSON escapes the C0 controls of the report; DEL and C1 controls, and
      // every control of the summary, are written visibly.
      {"control bytes",
       with([](auto& e) {
         e.AssetId = "shop\xc2\x9b" "31m";
         e.EventTitle = "/a\x1b]0;t\x07\nb";
         e.Severity = "High\x7f";
         e.Metrics.clear();
         e.AttackTypes = {"X\x1b[31m"};
       }),
       "Tuning Id     : 2\nAsset Id      : shop\\u009b31m\nUrl           : /a\\u001b]0;t\\u0007\\nb\n"
       "Decision      : benign\nSeverity      : High\\x7f\nMetrics       :\nAttack Types  :\n- \"X\\x1b[31m\"\n",
       "Url           /a\\x1b]0;t\\x07\\nb - High\\x7f"},
      {"zero record", model::TuneEvent{},
       "Tuning Id     : 0\nAsset Id      : \n\nDecision      : \nSeverity      : \nMetrics       :\nAttack Types  :\n[]\n",
       " - "},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.event.String(), c.report) << c.name;
    EXPECT_EQ(c.event.Represent(), c.summary) << c.name;
  }
}

model::Statistics StatsExample() {
  model::Statistics s = test_support::WorkedStatistics();
  s.ElapsedTime = "never shown";
  return s;
}

TEST(StatisticsText, Report) {
  EasternEuropeanZone zone;
  struct Case {
    const char* name;
    model::Statistics stats;
    std::string report;
  };
  auto with = [](auto change) {
    model::Statistics s = StatsExample();
    change(s);
    return s;
  };
  const Case cases[] = {
      {"worked example", StatsExample(),
       "Asset Id           : shop-frontend\n"
       "Learning Status    : Running\n"
       "Total Requests     : 952\n"
       "Critical Requests  : 3\n"
       "High Requests      : 12\n"
       "Unique Urls        : 87\n"
       "Unique Sources     : 41\n"
       "Learning Startup   : 2024-11-13 17:58:26 +0200 EET\n"
       "Legitimate Requests: 930\n"
       "Malicious Requests : 15\n"
       "Learning Level     : Level 1\n"
       "Recommendation     : Continue\n"},
      {"zero record starts at the epoch in the local zone", model::Statistics{},
       "Asset Id           : \nLearning Status    : \nTotal Requests     : 0\nCritical Requests  : 0\n"
       "High Requests      : 0\nUnique Urls        : 0\nUnique Sources     : 0\n"
       "Learning Startup   : 1970-01-01 02:00:00 +0200 EET\nLegitimate Requests: 0\nMalicious Requests : 0\n"
       "Learning Level     : \nRecommendation     : \n"},
      {"commas, colons, links and Startup inside values",
       with([](auto& s) {
         s.Status = "St:x";
         s.ReadinessDP = "see http://x/y";
         s.RecommendationDP = "a,Startup b";
       }),
       "Asset Id           : shop-frontend\nLearning Status    : St: x\nTotal Requests     : 952\n"
       "Critical Requests  : 3\nHigh Requests      : 12\nUnique Urls        : 87\nUnique Sources     : 41\n"
       "Learning Startup   : 2024-11-13 17:58:26 +0200 EET\nLegitimate Requests: 930\nMalicious Requests : 15\n"
       "Learning Level     : see http://x/y\nRecommendation     : a\nStartup b: 2024-11-13 17:58:26 +0200 EET\n"},
      {"a start time sent in milliseconds cannot be shown",
       with([](auto& s) { s.StartupTime = std::chrono::sys_seconds(std::chrono::seconds(1731513506000)); }), "\n"},
      {"year 10000", with([](auto& s) { s.StartupTime = std::chrono::sys_seconds(std::chrono::seconds(253402300800)); }),
       "\n"},
      {"beyond the calendar",
       with([](auto& s) { s.StartupTime = std::chrono::sys_seconds(std::chrono::seconds::max()); }), "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.stats.String(), c.report) << c.name;
}

}  // namespace
