// Records read block by block and written piece by piece must give exactly
// what the one-shot functions give, wherever the pieces are cut and however
// small the blocks of output are.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "support/csv_cases.h"
#include "text/csv.h"
#include "text/csv_stream.h"
#include "text/logs_view.h"

namespace {

using Rows = test_support::CsvRows;

struct Streamed {
  bool ok = true;
  std::string error;
  Rows rows;
  size_t records = 0;
  std::string view, csv;
  size_t largestPiece = 0;
};

// Feeds `in` in pieces of `size` bytes; the outputs go out in pieces of
// about `out` bytes.
Streamed Stream(std::string_view in, size_t size, size_t out) {
  Streamed s;
  auto keep = [&](std::string& to) {
    return [&s, &to](std::string_view piece) -> errors::Status {
      to.append(piece);
      s.largestPiece = std::max(s.largestPiece, piece.size());
      return {};
    };
  };
  text::PrettyRowsStream view(keep(s.view), text::ViewForm::kObjects, out);
  text::CsvPieceWriter csv(keep(s.csv), out);
  text::CsvBlocks blocks([&](const text::CsvTable& block) {
    for (size_t r = 0; r < block.Rows(); ++r) {
      const auto row = block.Row(r);
      s.rows.emplace_back(row.begin(), row.end());
    }
    return view.Take(block).has_value() && csv.Take(block).has_value();
  });
  for (size_t at = 0; s.ok && at < in.size(); at += size) s.ok = blocks.Feed(in.substr(at, size), s.error);
  if (s.ok) s.ok = blocks.Finish(s.error);
  if (s.ok) s.ok = view.Finish().has_value() && csv.Finish().has_value();
  s.records = blocks.Records();
  return s;
}

TEST(CsvBlocks, AnyCutGivesTheOneShotRecordsAndTexts) {
  for (const auto& c : test_support::CsvEdgeCases()) {
    const std::string& in = c.in;
    text::CsvTable table;
    std::string error;
    const bool ok = text::ReadCsv(in, table, error);
    const Rows rows = test_support::RowsOf(table);
    std::string csv;
    text::WriteCsv(table, csv);
    const std::string view = text::PrettyRows(table);
    for (size_t size = 1; size <= in.size() + 1; ++size) {
      for (size_t out : {size_t{1}, size_t{16}, size_t{1} << 20}) {
        const Streamed got = Stream(in, size, out);
        const std::string where = testing::PrintToString(in) + " in pieces of " + std::to_string(size);
        ASSERT_EQ(got.ok, ok) << where << ": " << got.error;
        EXPECT_EQ(got.error, error) << where;
        if (!ok) continue;
        EXPECT_EQ(got.rows, rows) << where;
        EXPECT_EQ(got.records, rows.size()) << where;
        EXPECT_EQ(got.view, view) << where;
        EXPECT_EQ(got.csv, csv) << where;
      }
    }
  }
}

TEST(CsvBlocks, OutputPiecesStayNearTheirSize) {
  std::string in = "a,b\n";
  for (int i = 0; i < 2000; ++i) in += "\"v,\"\"" + std::to_string(i) + "\",w\n";
  const Streamed got = Stream(in, 4096, 1000);
  ASSERT_TRUE(got.ok) << got.error;
  EXPECT_EQ(got.records, 2001u);
  // A piece goes out once it passes its size, after the row that passed it.
  EXPECT_GE(got.largestPiece, 1000u);
  EXPECT_LT(got.largestPiece, 1100u);
}

// A record longer than the bound fails the reading with the whole-text
// reader's message, and read in pieces it fails as soon as the text held
// passes the bound, long before the record ends.
TEST(CsvBlocks, ARecordPastTheBoundIsRefusedEarly) {
  struct Case {
    std::string in;
    std::string error;  // empty: read
  };
  const std::string longField = "\"" + std::string(500, 'x') + "\"";
  const Case cases[] = {
      {"a,b\n1,2\n", ""},
      {"abcdefghijklmno\n", ""},  // 16 bytes with its line end: just within
      {"a,b\n1,2\n12345678901234,6\n", "record on line 3 is larger than 16 bytes: too large to handle"},
      {"h\n\n\n" + longField + "\n", "record on line 4 is larger than 16 bytes: too large to handle"},
      {"h\n" + longField, "record on line 2 is larger than 16 bytes: too large to handle"},
      {"a,b\n1\n", "record on line 2: wrong number of fields"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in.substr(0, 40));
    text::CsvTable table;
    std::string whole;
    EXPECT_EQ(text::ReadCsv(c.in, table, whole, 16), c.error.empty());
    EXPECT_EQ(whole, c.error);

    text::CsvBlocks blocks([](const text::CsvTable&) { return true; }, 16);
    std::string error;
    size_t fed = 0;
    bool ok = true;
    for (; ok && fed < c.in.size(); fed += 4) ok = blocks.Feed(c.in.substr(fed, 4), error);
    if (ok) ok = blocks.Finish(error);
    EXPECT_EQ(ok, c.error.empty());
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(blocks.TooLarge(), c.error.find("too large") != std::string::npos);
    if (c.in.size() > 100) {
      EXPECT_LT(fed, 40u) << "read on past the bound";
    }
  }
}

// A long value is written a slice at a time, never cutting a character, and
// the text is the one-shot text; no piece holds much more than a slice.
TEST(PrettyRowsStream, ALongValueGoesOutInSlices) {
  std::string value;
  while (value.size() < 300 * 1024) value += "abc\xE2\x82\xAC\x01\xE2\x80\xA8\"<\xF0\x9F\x98\x80\xFFz";
  text::CsvTable table;
  table.AddRow({"k", "note"});
  table.AddRow({value, "n"});
  table.AddRow({"short", value.substr(0, 70000)});
  const std::string whole = text::PrettyRows(table);
  std::string got;
  size_t largest = 0;
  std::string array;
  text::PrettyRowsStream stream(
      [&](std::string_view piece) -> errors::Status {
        got.append(piece);
        largest = std::max(largest, piece.size());
        return {};
      },
      text::ViewForm::kObjects, 1000);
  ASSERT_TRUE(stream.Take(table));
  ASSERT_TRUE(stream.Finish());
  EXPECT_TRUE(got == whole);
  EXPECT_GT(whole.size(), 700'000u);
  EXPECT_LT(largest, 6u * 64 * 1024 + 1000);

  // The array form slices the same way and holds the same objects.
  text::PrettyRowsStream asArray(
      [&](std::string_view piece) -> errors::Status {
        array.append(piece);
        return {};
      },
      text::ViewForm::kArray, 1000);
  ASSERT_TRUE(asArray.Take(table));
  ASSERT_TRUE(asArray.Finish());
  EXPECT_TRUE(array.starts_with("[\n{\n") && array.ends_with("\n}\n]\n"));
  EXPECT_EQ(array.size(), whole.size() + 5);  // "[\n", "," between the two objects, "]\n"
}

// The command mode's JSON form: the view's objects as the members of one
// array, whatever the blocks and however small the pieces it is handed in.
TEST(PrettyRowsStream, TheArrayFormJoinsTheObjects) {
  struct Case {
    std::string csv;
    std::string array;
  };
  const Case cases[] = {
      {"", "[\n]\n"},
      {"a,b\n", "[\n]\n"},
      {"a\n<nil>\n", "[\n{}\n]\n"},
      {"a\n1\n", "[\n{\n    \"a\": \"1\"\n}\n]\n"},
      {"a,b\n{x},\"\n{\"\n<nil>,<nil>\n2,<nil>\n",
       "[\n{\n    \"a\": \"{x}\",\n    \"b\": \"\\n{\"\n},\n{},\n{\n    \"a\": \"2\"\n}\n]\n"},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t{1}, size_t{7}, text::kStreamPiece}) {
      std::string out;
      text::PrettyRowsStream array(
          [&](std::string_view p) -> errors::Status {
            out.append(p);
            return {};
          },
          text::ViewForm::kArray, piece);
      // One record per block, the way a slow reading hands them on.
      text::CsvBlocks blocks([&](const text::CsvTable& block) { return array.Take(block).has_value(); });
      std::string error;
      for (char ch : c.csv) ASSERT_TRUE(blocks.Feed(std::string_view(&ch, 1), error)) << error;
      ASSERT_TRUE(blocks.Finish(error)) << error;
      ASSERT_TRUE(array.Finish());
      EXPECT_EQ(out, c.array) << "pieces of " << piece;
    }
    EXPECT_TRUE(nlohmann::json::parse(c.array).is_array());
  }
}

// A sink that fails stops the writing, and its error is what comes back.
TEST(PrettyRowsStream, ASinkFailureStopsTheWriting) {
  text::CsvTable table;
  table.AddRow({"k"});
  for (int i = 0; i < 100; ++i) table.AddRow({std::string(100, 'v')});
  for (auto form : {text::ViewForm::kObjects, text::ViewForm::kArray}) {
    int calls = 0;
    text::PrettyRowsStream view(
        [&](std::string_view) -> errors::Status {
          ++calls;
          return errors::Fail(errors::New("disk full"));
        },
        form, 1000);
    auto taken = view.Take(table);
    ASSERT_FALSE(taken);
    EXPECT_EQ(taken.error().Plain(), "disk full");
    EXPECT_EQ(calls, 1);
  }
}

TEST(CsvBlocks, ATakerThatStopsEndsTheReading) {
  int calls = 0;
  text::CsvBlocks blocks([&](const text::CsvTable&) { return ++calls < 2; });
  std::string error;
  EXPECT_TRUE(blocks.Feed("a\n1\n", error));
  EXPECT_FALSE(blocks.Feed("2\n", error));
  EXPECT_FALSE(blocks.Feed("3\n", error));
  EXPECT_FALSE(blocks.Finish(error));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(error, "");
}

}  // namespace
