// The tuning-answer decoder on any answer, and both text forms of every
// event it decoded: none may crash.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "model/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto answer = model::DecodeTuningEvents(in);
  if (!answer) {
    fuzz::Check(!answer.error().Plain().empty(), "a decoding failure has a message");
    return 0;
  }
  int64_t position = 0;
  for (model::TuneEvent& e : answer->TuningEvents) {
    // As the tuning operation completes each event before it is shown.
    e.DisplayID = ++position;
    e.AssetId = "fuzz-asset";
    const std::string report = e.String();
    fuzz::Check(report.empty() || report.back() == '\n', "every report line ends with a line end");
    const std::string summary = e.Represent();
    fuzz::Check(summary.find('\n') == std::string::npos || e.EventTitle.find('\n') != std::string::npos ||
                    e.Severity.find('\n') != std::string::npos,
                "the summary is one line unless a value holds a line break");
  }
  return 0;
}
