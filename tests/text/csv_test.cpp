/*
 * Checks CSV reading and writing apart, then against each other. Shared edge cases drive the
 * reader, a local table fixes the writer's exact bytes, and a round trip joins the two. FromRows
 * builds the tables to write, and RowsOf turns what was read back into plain strings for
 * comparison.
 */
#include "text/csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/csv_cases.h"

namespace {

using Rows = test_support::CsvRows;
using test_support::RowsOf;

text::CsvTable FromRows(const Rows& rows) {
  text::CsvTable t;
  for (const auto& row : rows) t.AddRow(std::vector<std::string_view>(row.begin(), row.end()));
  return t;
}

TEST(ReadCsv, RecordsAsTheServiceWritesThemOrTheLineThatFails) {
  for (const auto& c : test_support::CsvEdgeCases()) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    text::CsvTable t;
    // Only failing cases start with a record in the table, so the last check shows that a failed
    // read also drops what was there before the call.
    if (!c.error.empty()) t.AddRow({"left", "over"});
    std::string err;
    EXPECT_EQ(text::ReadCsv(c.in, t, err), c.error.empty());
    EXPECT_EQ(err, c.error);
    EXPECT_EQ(test_support::RowsOf(t), c.rows);  // a failed read leaves no records
  }
}

TEST(WriteCsv, QuotesOnlyWhereNeeded) {
  struct Case {
    Rows rows;
    std::string want;
  };
  // A leading blank forces quotes, wide Unicode spaces included, but a trailing or inner one does
  // not. A field that is exactly \. is quoted, while \.x is not.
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
    // The prefix proves that WriteCsv appends to the string and does not replace it.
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
  EXPECT_EQ(RowsOf(back), rows);
  EXPECT_EQ(back, FromRows(rows));
  EXPECT_EQ(back.Row(1), (std::vector<std::string_view>{"2026-12-01T00:00:00Z", "' OR 1=1 --", " padded"}));

  // Written in row ranges, the pieces joined are the same text.
  std::string pieces;
  const auto table = FromRows(rows);
  text::WriteCsvRows(table, 0, 1, pieces);
  text::WriteCsvRows(table, 1, 3, pieces);
  // Ranges are half-open, and an end of 99 must stop at the last of the four rows.
  text::WriteCsvRows(table, 3, 99, pieces);
  EXPECT_EQ(pieces, out);
}

}  // namespace
