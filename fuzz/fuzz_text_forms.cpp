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

// Whether text holds a byte a terminal acts on: a C0 control other than the
// line end (under keepLineEnds), DEL, a C1 control in UTF-8, or a
// bidirectional control (U+202A..U+202E, U+2066..U+2069).
bool HasControl(std::string_view text, bool keepLineEnds) {
  const auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = at(i);
    if (b == '\n' && keepLineEnds) continue;
    if (b < 0x20 || b == 0x7F) return true;
    if (b == 0xC2 && at(i + 1) <= 0x9F && at(i + 1) >= 0x80) return true;
    if (b == 0xE2 && ((at(i + 1) == 0x80 && at(i + 2) >= 0xAA && at(i + 2) <= 0xAE) ||
                      (at(i + 1) == 0x81 && at(i + 2) >= 0xA6 && at(i + 2) <= 0xA9))) {
      return true;
    }
  }
  return false;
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
  fuzz::Check(!HasControl(report, true), "the event report shows control bytes visibly");
  fuzz::Check(!HasControl(e.Represent(), false), "the one-line form shows control bytes visibly");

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
  fuzz::Check(!HasControl(stats, true), "the statistics report shows control bytes visibly");
  return 0;
}
