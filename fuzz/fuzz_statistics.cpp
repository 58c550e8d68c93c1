// The statistics decoder on any answer, and the report of what it decoded:
// neither may crash, whatever numbers and texts the service sends.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "fuzz_check.h"
#include "model/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  auto stats = model::DecodeStatistics(in);
  if (!stats) {
    fuzz::Check(!stats.error().Plain().empty(), "a decoding failure has a message");
    return 0;
  }
  // As the statistics operation completes the record before it is shown.
  stats->AssetId = "fuzz-asset";
  stats->StartupTime = std::chrono::sys_seconds{std::chrono::seconds{stats->StartupTimeUnix}};
  const std::string report = stats->String();
  fuzz::Check(!report.empty() && report.back() == '\n', "the report ends with a line end");
  return 0;
}
