// The CSV texts every reader of logs tables must agree on: the one-shot
// reader is checked against the records (or the message) here, and the
// block-by-block and read-ahead readers against the one-shot reader on the
// same texts.
#pragma once

#include <string>
#include <vector>

#include "text/csv.h"

namespace test_support {

using CsvRows = std::vector<std::vector<std::string>>;

// The records of a table, as plain strings.
inline CsvRows RowsOf(const text::CsvTable& t, CsvRows rows = {}) {
  for (size_t r = 0; r < t.Rows(); ++r) {
    const auto row = t.Row(r);
    rows.emplace_back(row.begin(), row.end());
  }
  return rows;
}

struct CsvCase {
  std::string in;
  CsvRows rows;       // what it reads as
  std::string error;  // or, when not empty, the message of the failed read
};

inline const std::vector<CsvCase>& CsvEdgeCases() {
  static const std::vector<CsvCase> cases = {
      {"", {}, ""},
      {"\n\r\n\n", {}, ""},
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}, ""},
      {"only,a,header\n", {{"only", "a", "header"}}, ""},
      {"a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}, ""},  // CRLF ends, last line without one
      {"a,b\r\n1,2\r\n", {{"a", "b"}, {"1", "2"}}, ""},
      {"a,b\n1,2\r", {{"a", "b"}, {"1", "2"}}, ""},  // a CR before the end of input is dropped
      {"a\rb,c\n", {{"a\rb", "c"}}, ""},             // a CR inside a field stays
      {"\n\na,b\n\n1,2\n\n", {{"a", "b"}, {"1", "2"}}, ""},
      {" a,  b ,\t\n", {{" a", "  b ", "\t"}}, ""},  // blanks are kept
      {"a,,\n,,\n", {{"a", "", ""}, {"", "", ""}}, ""},
      {"a,\n", {{"a", ""}}, ""},
      {"a,", {{"a", ""}}, ""},
      {R"("x, y","say ""hi""",""
"",z,"")",
       {{"x, y", "say \"hi\"", ""}, {"", "z", ""}},
       ""},
      {"k,k,z\n\"x, y\",\"say \"\"hi\"\"\",<nil>\n<nil>,<nil>,<nil>\n",
       {{"k", "k", "z"}, {"x, y", "say \"hi\"", "<nil>"}, {"<nil>", "<nil>", "<nil>"}},
       ""},
      {"\"line1\nline2\",\"crlf\r\ninside\",\"cr\ronly\"\n", {{"line1\nline2", "crlf\ninside", "cr\ronly"}}, ""},
      {"h1,h2\n\n\"line1\nline2\",\"crlf\r\ninside\"\r\n\"<&>\",\" lead\"",
       {{"h1", "h2"}, {"line1\nline2", "crlf\ninside"}, {"<&>", " lead"}},
       ""},
      {"\"a\"\r\n\"b\"\r", {{"a"}, {"b"}}, ""},
      {"\"a\n\nb\"\n", {{"a\n\nb"}}, ""},  // an empty line inside quotes is content
      {"\"\"\n", {{""}}, ""},              // an empty quoted field is a record

      // Failures name the line (counted across quoted line ends) and column.
      {"a,b\n1,2,3\n", {}, "record on line 2: wrong number of fields"},
      {"a,b\n\n\n1\n", {}, "record on line 4: wrong number of fields"},
      {"a,b\n\"1\n2\",3\n4,5,6\n", {}, "record on line 4: wrong number of fields"},
      {"a,b\n1,2\nab,c\"d\n", {}, "parse error on line 3, column 5: bare \" in non-quoted-field"},
      {" \"a\"\n", {}, "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {"\"a\"b,c\n", {}, "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"\"a\"\rb\n", {}, "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"x\n\"open\nstill open", {},
       "record on line 2; parse error on line 3, column 11: extraneous or missing \" in quoted-field"},
  };
  return cases;
}

}  // namespace test_support
