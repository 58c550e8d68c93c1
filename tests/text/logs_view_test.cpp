/*
 * Compares the full text PrettyRows makes from small tables: the first row supplies the keys, and
 * each later row becomes one indented JSON object.
 */
#include "text/logs_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

text::CsvTable Table(const std::vector<std::vector<std::string_view>>& rows) {
  text::CsvTable t;
  for (const auto& row : rows) t.AddRow(row);
  return t;
}

TEST(PrettyRows, OneIndentedObjectPerDataRow) {
  struct Case {
    const char* name;
    text::CsvTable table;
    std::string want;
  };
  // Keys sort by byte value, so "C" comes before "a". A row with nothing but <nil> still yields an
  // object, written {} on one line. For a repeated key the last value that is not <nil> counts:
  // "first" then "second" gives "second", "first" then <nil> keeps "first". An empty string is a
  // value and stays.
  const Case cases[] = {
      {"no rows", Table({}), ""},
      {"header only", Table({{"a", "b"}}), ""},
      {"keys sorted by bytes, nil left out",
       Table({{"b", "a", "C", "n"}, {"2", "1", "3", "<nil>"}, {"<nil>", "<nil>", "<nil>", "<nil>"}}),
       "{\n    \"C\": \"3\",\n    \"a\": \"1\",\n    \"b\": \"2\"\n}\n{}\n"},
      {"later duplicate wins unless nil",
       Table({{"k", "x", "k"}, {"first", "1", "second"}, {"first", "2", "<nil>"}}),
       "{\n    \"k\": \"second\",\n    \"x\": \"1\"\n}\n{\n    \"k\": \"first\",\n    \"x\": \"2\"\n}\n"},
      {"short rows use what they have, extra fields have no name",
       Table({{"a", "b"}, {"1"}, {"1", "2", "3"}}),
       "{\n    \"a\": \"1\"\n}\n{\n    \"a\": \"1\",\n    \"b\": \"2\"\n}\n"},
      {"escaping of keys and values",
       Table({{"q\"<k>", "v"}, {"a&b", "<script>\"x\"\\\n\xff"}}),
       "{\n    \"q\\\"\\u003ck\\u003e\": \"a\\u0026b\",\n"
       "    \"v\": \"\\u003cscript\\u003e\\\"x\\\"\\\\\\n\\ufffd\"\n}\n"},
      {"empty values stay", Table({{"a"}, {""}}), "{\n    \"a\": \"\"\n}\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(text::PrettyRows(c.table), c.want) << c.name;
}

}  // namespace
