#include "text/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

Rows ToRows(const text::CsvTable& t) {
  Rows rows;
  for (size_t r = 0; r < t.Rows(); ++r) {
    rows.emplace_back();
    for (size_t c = 0; c < t.Fields(r); ++c) rows.back().emplace_back(t.Field(r, c));
  }
  return rows;
}

text::CsvTable FromRows(const Rows& rows) {
  text::CsvTable t;
  for (const auto& row : rows) t.AddRow(std::vector<std::string_view>(row.begin(), row.end()));
  return t;
}

TEST(ReadCsv, RecordsAsTheServiceWritesThem) {
  struct Case {
    std::string in;
    Rows want;
  };
  const Case cases[] = {
      {"", {}},
      {"\n\r\n\n", {}},
      {"a,b\n1,2\n", {{"a", "b"}, {"1", "2"}}},
      {"a,b\r\n1,2", {{"a", "b"}, {"1", "2"}}},   // CRLF ends, last line without one
      {"a,b\n1,2\r", {{"a", "b"}, {"1", "2"}}},   // a CR before the end of input is dropped
      {"a\rb,c\n", {{"a\rb", "c"}}},              // a CR inside a field stays
      {"\n\na,b\n\n1,2\n\n", {{"a", "b"}, {"1", "2"}}},
      {" a,  b ,\t\n", {{" a", "  b ", "\t"}}},   // blanks are kept
      {"a,,\n,,\n", {{"a", "", ""}, {"", "", ""}}},
      {"a,\n", {{"a", ""}}},
      {"a,", {{"a", ""}}},
      {R"("x, y","say ""hi""",""
"",z,"")", {{"x, y", "say \"hi\"", ""}, {"", "z", ""}}},
      {"\"line1\nline2\",\"crlf\r\ninside\",\"cr\ronly\"\n", {{"line1\nline2", "crlf\ninside", "cr\ronly"}}},
      {"\"a\"\r\n\"b\"\r", {{"a"}, {"b"}}},
      {"\"a\n\nb\"\n", {{"a\n\nb"}}},               // an empty line inside quotes is content
      {"\"\"\n", {{""}}},                           // an empty quoted field is a record
  };
  for (const Case& c : cases) {
    text::CsvTable t;
    std::string err;
    ASSERT_TRUE(text::ReadCsv(c.in, t, err)) << c.in << ": " << err;
    EXPECT_EQ(ToRows(t), c.want) << c.in;
  }
}

TEST(ReadCsv, ErrorsNameTheLine) {
  struct Case {
    std::string in, want;
  };
  const Case cases[] = {
      {"a,b\n1,2,3\n", "record on line 2: wrong number of fields"},
      {"a,b\n\n\n1\n", "record on line 4: wrong number of fields"},
      {"a,b\n1,2\nab,c\"d\n", "parse error on line 3, column 5: bare \" in non-quoted-field"},
      {" \"a\"\n", "parse error on line 1, column 2: bare \" in non-quoted-field"},
      {"\"a\"b,c\n", "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"\"a\"\rb\n", "parse error on line 1, column 4: extraneous or missing \" in quoted-field"},
      {"x\n\"open\nstill open", "record on line 2; parse error on line 3, column 11: extraneous or missing \" in quoted-field"},
  };
  for (const Case& c : cases) {
    text::CsvTable t;
    t.AddRow({"left", "over"});
    std::string err;
    EXPECT_FALSE(text::ReadCsv(c.in, t, err)) << c.in;
    EXPECT_EQ(err, c.want) << c.in;
    EXPECT_EQ(t.Rows(), 0u) << "a failed read leaves no records";
  }
}

TEST(WriteCsv, QuotesOnlyWhereNeeded) {
  struct Case {
    Rows rows;
    std::string want;
  };
  const Case cases[] = {
      {{}, ""},
      {{{"a", "b"}, {"1", ""}}, "a,b\n1,\n"},
      {{{"x, y", "say \"hi\"", "cr\rx", "lf\nx", "crlf\r\nx"}},
       "\"x, y\",\"say \"\"hi\"\"\",\"cr\rx\",\"lf\nx\",\"crlf\r\nx\"\n"},
      {{{" lead", "\tlead", "\u00a0lead", "\u3000lead", "trail ", "mid dle"}},
       "\" lead\",\"\tlead\",\"\u00a0lead\",\"\u3000lead\",trail ,mid dle\n"},
      {{{"\\.", "\\.x", "\\", "\xff"}}, "\"\\.\",\\.x,\\,\xff\n"},
      {{{""}}, "\n"},
  };
  for (const Case& c : cases) {
    std::string out = "keep:";
    text::WriteCsv(FromRows(c.rows), out);
    EXPECT_EQ(out, "keep:" + c.want);
  }
}

TEST(Csv, WrittenRecordsReadBackUnchanged) {
  const Rows rows = {{"eventTime", "matchedSample", "note"},
                     {"2026-12-01T00:00:00Z", "' OR 1=1 --", " padded"},
                     {"2026-12-02T00:00:00Z", "say \"hi\", then\nleave", "<nil>"},
                     {"", "\\.", "\u00e9"}};
  std::string out;
  text::WriteCsv(FromRows(rows), out);
  text::CsvTable back;
  std::string err;
  ASSERT_TRUE(text::ReadCsv(out, back, err)) << err;
  EXPECT_EQ(ToRows(back), rows);
  EXPECT_EQ(back, FromRows(rows));
  EXPECT_EQ(back.Row(1), (std::vector<std::string_view>{"2026-12-01T00:00:00Z", "' OR 1=1 --", " padded"}));

  // Written in row ranges, the pieces joined are the same text.
  std::string pieces;
  const auto table = FromRows(rows);
  text::WriteCsvRows(table, 0, 1, pieces);
  text::WriteCsvRows(table, 1, 3, pieces);
  text::WriteCsvRows(table, 3, 99, pieces);
  EXPECT_EQ(pieces, out);
}

}  // namespace
