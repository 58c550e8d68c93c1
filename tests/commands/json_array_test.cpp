// The logs view's objects joined into one array, wherever the pieces are cut.
#include "commands/json_array.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace {

// Start comes first and Finish last, all writing to the same out. cut must be above 0 or the loop
// would not end; substr shortens the last piece.
std::string Convert(std::string_view view, size_t cut) {
  commands::ObjectsToArray a;
  std::string out;
  a.Start(out);
  for (size_t at = 0; at < view.size(); at += cut) a.Feed(view.substr(at, cut), out);
  a.Finish(out);
  return out;
}

TEST(ObjectsToArray, JoinsTheViewsObjectsWherEverThePiecesAreCut) {
  struct Case {
    std::string view;
    std::string array;
  };
  const Case cases[] = {
      {"", "[\n]\n"},
      {"{}\n", "[\n{}\n]\n"},
      {"{\n    \"a\": \"1\"\n}\n", "[\n{\n    \"a\": \"1\"\n}\n]\n"},
      {"{\n    \"a\": \"{x}\",\n    \"b\": \"\\n{\"\n}\n{}\n{\n    \"a\": \"2\"\n}\n",
       "[\n{\n    \"a\": \"{x}\",\n    \"b\": \"\\n{\"\n},\n{},\n{\n    \"a\": \"2\"\n}\n]\n"},
  };
  for (const auto& c : cases) {
    // Going to size + 1 gives even the empty view one pass, and feeds every other view whole as
    // well: "{}\n" is cut at 1, 2, 3 and 4.
    for (size_t cut = 1; cut <= c.view.size() + 1; ++cut) {
      const std::string out = Convert(c.view, cut);
      EXPECT_EQ(out, c.array) << "cut every " << cut;
    }
    // Since the output equals this text, parsing it once shows that the output is valid JSON too.
    EXPECT_TRUE(nlohmann::json::parse(c.array).is_array());
  }
}

}  // namespace
