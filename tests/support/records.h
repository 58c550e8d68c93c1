// The worked examples of the tuning records: one suggestion and one asset's
// statistics, as the service would describe them. The tests and the
// benchmarks start from these and change what each case is about.
#pragma once

#include <chrono>

#include "model/tuning.h"

namespace test_support {

inline model::TuneEvent WorkedTuneEvent() {
  model::TuneEvent e;
  e.ID = "f3a1";
  e.DisplayID = 2;
  e.AssetId = "shop-frontend";
  e.EventTitle = "/api/login";
  e.Decision = "benign";
  e.EventType = "url";
  e.Severity = "High";
  e.Metrics = {{"urls", 4}, {"sources", 2}};
  e.AttackTypes = {"SQL Injection", "Cross Site Scripting"};
  return e;
}

inline model::Statistics WorkedStatistics() {
  model::Statistics s;
  s.AssetId = "shop-frontend";
  s.Status = "Running";
  s.ElapsedTime = "1h";
  s.TotalRequests = 952;
  s.CriticalRequests = 3;
  s.HighRequests = 12;
  s.UniqueURLs = 87;
  s.UniqueSources = 41;
  s.StartupTimeUnix = 1731513506;
  s.StartupTime = std::chrono::sys_seconds(std::chrono::seconds(s.StartupTimeUnix));
  s.LegitRequests = 930;
  s.MalicRequests = 15;
  s.ReadinessDP = "Level 1";
  s.RecommendationDP = "Continue";
  return s;
}

}  // namespace test_support
