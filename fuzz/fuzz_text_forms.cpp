// The text forms of records made straight from the fuzzer's bytes, beyond
// what a YAML answer can carry (any bytes, invalid UTF-8, NUL, the words
// the forms look for, extreme numbers and times): none may crash.
#include <chrono>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "model/tuning.h"

namespace {

// Words that steer the report chains; picked often so that they meet.
std::string Piece(fuzz::Bytes& in) {
  static constexpr std::string_view kWords[] = {"Metrics", "Attack Types", "eventTitle", "undecided", "events",
                                                 ",",       ":",            "{",          "}",         "]",
                                                 "[{",      "}]",           "Startup",    "//",        "- "};
  std::string out;
  for (uint8_t n = in.Byte() % 4; n > 0; --n) {
    const uint8_t pick = in.Byte();
    if (pick < std::size(kWords)) {
      out += kWords[pick];
    } else {
      out += in.Text();
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  model::TuneEvent e;
  e.ID = Piece(in);
  e.DisplayID = in.Int();
  e.AssetId = Piece(in);
  e.EventTitle = Piece(in);
  e.Decision = Piece(in);
  static constexpr std::string_view kTypes[] = {"url", "URL", "source", "parametername", "parameterValue"};
  const uint8_t type = in.Byte();
  e.EventType = type < std::size(kTypes) ? std::string(kTypes[type]) : Piece(in);
  e.Severity = Piece(in);
  for (uint8_t n = in.Byte() % 5; n > 0; --n) e.Metrics.push_back({Piece(in), in.Int()});
  for (uint8_t n = in.Byte() % 5; n > 0; --n) e.AttackTypes.push_back(Piece(in));
  const std::string report = e.String();
  fuzz::Check(report.empty() || report.back() == '\n', "the event report ends with a line end");
  (void)e.Represent();

  model::Statistics s;
  s.AssetId = Piece(in);
  s.Status = Piece(in);
  s.TotalRequests = in.Int();
  s.CriticalRequests = in.Int();
  s.UniqueURLs = in.Int();
  s.StartupTimeUnix = in.Int();
  s.StartupTime = std::chrono::sys_seconds{std::chrono::seconds{s.StartupTimeUnix}};
  s.ReadinessDP = Piece(in);
  s.RecommendationDP = Piece(in);
  const std::string stats = s.String();
  fuzz::Check(!stats.empty() && stats.back() == '\n', "the statistics report ends with a line end");
  return 0;
}
