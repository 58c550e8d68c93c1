// The records exchanged with the tuning service and their text forms.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace model {

struct Metric {
  std::string MetricKey;
  int64_t Count = 0;

  friend bool operator==(const Metric&, const Metric&) = default;
};

struct TuneEvent {
  std::string ID;
  int64_t DisplayID = 0;
  std::string AssetId;
  std::string EventTitle;
  std::string Decision;
  std::string EventType;
  std::string Severity;
  std::vector<Metric> Metrics;
  std::vector<std::string> AttackTypes;

  // The multi-line report, every line ended by a line feed.
  std::string String() const;
  // The one-line summary: labelled title, " - ", severity.
  std::string Represent() const;

  friend bool operator==(const TuneEvent&, const TuneEvent&) = default;
};

struct Statistics {
  std::string AssetId;
  std::string Status;
  std::string ElapsedTime;
  int64_t TotalRequests = 0;
  int64_t CriticalRequests = 0;
  int64_t HighRequests = 0;
  int64_t UniqueURLs = 0;
  int64_t UniqueSources = 0;
  int64_t StartupTimeUnix = 0;
  std::chrono::sys_seconds StartupTime{};  // shown in the machine's local zone
  int64_t LegitRequests = 0;
  int64_t MalicRequests = 0;
  std::string ReadinessDP;
  std::string RecommendationDP;

  // The multi-line report, every line ended by a line feed.
  std::string String() const;

  friend bool operator==(const Statistics&, const Statistics&) = default;
};

// t in the machine's local zone as "2024-11-13T17:58:26+02:00", or nothing
// for a time that form cannot carry (a year outside 0 to 9999).
std::optional<std::string> LocalRfc3339(std::chrono::sys_seconds t);

struct TuningEventsResponse {
  std::vector<TuneEvent> TuningEvents;

  friend bool operator==(const TuningEventsResponse&, const TuningEventsResponse&) = default;
};

struct MgmtBody {
  std::string MgmtId;
  std::string IntelligenceId;
};

}  // namespace model
