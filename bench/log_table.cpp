/*
 * Builds benchmark input by drawing pseudo-random records and appending them as CSV until the text
 * reaches the asked size. One seeded generator feeds every draw, so adding, removing or reordering
 * a draw changes all the text that follows. Each record passes through a table of its own, which
 * leaves quoting to the CSV writer.
 */
#include "log_table.h"

#include <array>
#include <random>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "text/csv.h"

namespace bench {
namespace {

class Dice {
 public:
  explicit Dice(uint64_t seed) : rng_(seed) {}
  // Both ends are included, and lo must not exceed hi.
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
  template <size_t N>
  std::string_view Pick(const std::array<std::string_view, N>& from) {
    // The top index is N - 1 because Int includes its upper end. The view stays valid after a
    // temporary array is gone, since it points at a string literal.
    return from[static_cast<size_t>(Int(0, static_cast<int>(N) - 1))];
  }

 private:
  std::mt19937_64 rng_;
};

// The order must match the values Row returns, as nothing else ties a value to its column.
constexpr std::array<std::string_view, 17> kColumns = {
    "eventTime",       "assetId",         "sourceIdentifier",  "sourceIp",          "httpMethod",
    "httpHostName",    "httpUriPath",     "httpUriQuery",      "httpRequestHeaders", "httpResponseCode",
    "matchedParameter", "matchedLocation", "matchedSample",    "attackTypes",       "severity",
    "confidence",      "practiceType"};

std::vector<std::string> Row(Dice& d) {
  constexpr std::array<std::string_view, 8> kSegments = {"api",  "v1",    "login", "shop",
                                                         "cart", "items", "user",  "search"};
  constexpr std::array<std::string_view, 5> kParams = {"id", "q", "page", "sort", "x"};
  std::string path;
  for (int i = d.Int(1, 4); i > 0; --i) path.append("/").append(d.Pick(kSegments));
  std::string query;
  // Zero turns, one case in four, leave the query empty, and it is then written as "<nil>".
  for (int i = d.Int(0, 3); i > 0; --i) {
    if (!query.empty()) query += '&';
    query += fmt::format("{}={}", d.Pick(kParams), d.Int(0, 99999));
  }
  const auto ip = [&] { return fmt::format("10.0.{}.{}", d.Int(0, 255), d.Int(0, 255)); };
  // Repeated entries act as weights: "200" fills three of seven places, so about 43% of records
  // carry it.
  return {
      fmt::format("2026-12-{:02}T{:02}:{:02}:{:02}Z", d.Int(1, 28), d.Int(0, 23), d.Int(0, 59), d.Int(0, 59)),
      "shop-frontend",
      ip(),
      ip(),
      std::string(d.Pick(std::array<std::string_view, 3>{"GET", "POST", "PUT"})),
      "shop.example.com",
      path,
      query.empty() ? "<nil>" : query,
      fmt::format("Host: shop.example.com; User-Agent: Mozilla/5.0 (X11; Linux x86_64) rv:{}.0; Accept: */*",
                  d.Int(60, 130)),
      std::string(d.Pick(std::array<std::string_view, 7>{"200", "200", "200", "302", "403", "404", "500"})),
      std::string(d.Pick(std::array<std::string_view, 4>{"q", "id", "<nil>", "comment"})),
      std::string(d.Pick(std::array<std::string_view, 4>{"url", "body", "header", "cookie"})),
      std::string(d.Pick(std::array<std::string_view, 5>{"' OR 1=1 --", "<script>alert(1)</script>",
                                                         "../../etc/passwd", "normal text, with comma",
                                                         "say \"hi\""})),
      std::string(d.Pick(
          std::array<std::string_view, 4>{"SQL Injection", "Cross Site Scripting", "Path Traversal", "<nil>"})),
      std::string(d.Pick(std::array<std::string_view, 4>{"Critical", "High", "Medium", "Low"})),
      std::string(d.Pick(std::array<std::string_view, 3>{"High", "Medium", "Low"})),
      "WebApplication",
  };
}

}  // namespace

std::string MakeLogsCsv(size_t bytes, uint64_t seed) {
  Dice dice(seed);
  std::string out;
  // The loop stops only once the size is reached, so the last record may overshoot; the extra 1024
  // bytes leave room for that.
  out.reserve(bytes + 1024);
  text::CsvTable one;
  one.AddRow(std::vector<std::string_view>(kColumns.begin(), kColumns.end()));
  text::WriteCsv(one, out);
  // When the header alone reaches the size, as with bytes = 0, no record follows it.
  while (out.size() < bytes) {
    // Row's strings need a named owner, because the views passed to AddRow point into them.
    const std::vector<std::string> row = Row(dice);
    text::CsvTable t;
    t.AddRow(std::vector<std::string_view>(row.begin(), row.end()));
    text::WriteCsv(t, out);
  }
  return out;
}

}  // namespace bench
