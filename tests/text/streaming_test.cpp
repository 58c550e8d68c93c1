// The piecewise entry points must give exactly what the one-shot ones give,
// wherever the pieces happen to be cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/csv.h"
#include "text/json.h"
#include "text/logs_view.h"

namespace {

// All that a caller can see of a read, so both ways of reading can be compared field by field.
struct Outcome {
  bool ok;
  std::string error;
  text::CsvTable table;
};

Outcome OneShot(std::string_view in) {
  Outcome o;
  o.ok = text::ReadCsv(in, o.table, o.error);
  return o;
}

// Feeds `in` in pieces of `size` bytes.
Outcome Pieces(std::string_view in, size_t size) {
  Outcome o;
  text::CsvReader reader(o.table, in.size());
  o.ok = true;
  // Stops at the first failed piece, leaving its error and table as the result. substr shortens
  // the last piece to what remains.
  for (size_t at = 0; o.ok && at < in.size(); at += size) o.ok = reader.Feed(in.substr(at, size), o.error);
  // Some failures, such as a quote still open, show only at the end of the input, so Finish is
  // needed for the same result as a one-shot read. Empty input reaches it without any Feed.
  if (o.ok) o.ok = reader.Finish(o.error);
  return o;
}

TEST(CsvReader, AnyCutGivesTheOneShotResult) {
  // Every place where a record, a line end or a quote could be split.
  const std::string inputs[] = {
      "",
      "\r\n\n\r",
      "a,b\r\n1,2\r\n",
      "a,b\n1,2\r",
      "a\rb,c\nd,e",
      "\"x, y\",\"say \"\"hi\"\"\",\"\"\n\"\",z,\"\"",
      "\"line1\nline2\",\"crlf\r\ninside\",\"cr\ronly\"\r\n\"q\"\r",
      "h1,h2\n\n\"a\n\nb\",c\n\n",
      // failures, with lines counted across the pieces
      "a,b\n\"1\n2\",3\n4,5,6\n",
      "a,b\n1,2\n\"x\ny\"z,c\n",
      "x\n\"open\nstill open",
      "a,b\n1,2\nab,c\"d\n",
      "\"a\"\rb\n",
  };
  for (const std::string& in : inputs) {
    const Outcome want = OneShot(in);
    // Size 1 cuts between all bytes, and larger sizes move the cuts until the input is one piece.
    // The +1 lets the empty input run once too.
    for (size_t size = 1; size <= in.size() + 1; ++size) {
      const Outcome got = Pieces(in, size);
      ASSERT_EQ(got.ok, want.ok) << testing::PrintToString(in) << " in pieces of " << size << ": " << got.error;
      EXPECT_EQ(got.error, want.error) << testing::PrintToString(in) << " in pieces of " << size;
      EXPECT_TRUE(got.table == want.table) << testing::PrintToString(in) << " in pieces of " << size;
    }
  }
}

TEST(CsvReader, FailureSticksAndEmptiesTheTable) {
  text::CsvTable t;
  text::CsvReader reader(t);
  std::string err;
  // Both records can be read from the table before Finish is called.
  ASSERT_TRUE(reader.Feed("a,b\n1,2\n", err));
  EXPECT_EQ(t.Rows(), 2u);
  EXPECT_FALSE(reader.Feed("3\n", err));
  EXPECT_EQ(err, "record on line 3: wrong number of fields");
  EXPECT_EQ(t.Rows(), 0u);
  err.clear();
  EXPECT_FALSE(reader.Feed("4,5\n", err));
  EXPECT_FALSE(reader.Finish(err));
  EXPECT_EQ(err, "record on line 3: wrong number of fields");
}

// Two fields of 1 MiB each, one quoted and one bare, arrive in 2104 pieces, so each field has to
// be carried across about a thousand calls.
TEST(CsvReader, LongRecordAcrossManyPieces) {
  std::string big(1 << 20, 'x');
  std::string in = "a,b\n\"";
  in.append(big).append("\",").append(big).append("\n");
  text::CsvTable t;
  text::CsvReader reader(t);
  std::string err;
  for (size_t at = 0; at < in.size(); at += 997) ASSERT_TRUE(reader.Feed(std::string_view(in).substr(at, 997), err));
  ASSERT_TRUE(reader.Finish(err)) << err;
  ASSERT_EQ(t.Rows(), 2u);
  EXPECT_EQ(t.Field(1, 0), big);
  EXPECT_EQ(t.Field(1, 1), big);
}

TEST(PrettyRowsWriter, PiecesJoinToTheWholeText) {
  text::CsvTable t;
  t.AddRow({"b", "a", "k", "k"});
  // Every third row has <nil> in the first k, but the second k is always set and wins. The row
  // after the loop adds the {} form.
  for (int i = 0; i < 50; ++i) t.AddRow({"<nil>", std::to_string(i), i % 3 ? "x" : "<nil>", "<y>"});
  t.AddRow({"<nil>", "<nil>", "<nil>", "<nil>"});
  const std::string whole = text::PrettyRows(t);
  // A budget of 0 must still move forward, and the largest one exceeds the whole text.
  for (size_t budget : {size_t{0}, size_t{1}, size_t{40}, size_t{1000}, whole.size() + 1}) {
    text::PrettyRowsWriter w(t);
    std::string joined, piece;
    size_t calls = 0;
    bool more = true;
    while (more) {
      piece.clear();
      more = w.AppendSome(piece, budget);
      ++calls;
      joined += piece;
      // Ends the loop if the writer keeps reporting more without ever finishing.
      ASSERT_LT(calls, 1000u);
    }
    EXPECT_TRUE(w.Done());
    EXPECT_EQ(joined, whole) << "budget " << budget;
  }
  text::CsvTable header_only;
  header_only.AddRow({"a"});
  std::string out;
  // With no data rows the very first call already reports that nothing is left.
  EXPECT_FALSE(text::PrettyRowsWriter(header_only).AppendSome(out, 10));
  EXPECT_EQ(out, "");
}

}  // namespace

namespace {

// Values are checked eight bytes at a time for anything to escape: a byte
// that needs it must be caught wherever it stands in the value.
TEST(PrettyRows, EscapesWhereverTheByteStands) {
  // The NUL is built by count, because a "\0" literal would convert to an empty string. Space and
  // ~ are ordinary characters that must pass unchanged.
  const std::string specials[] = {std::string(1, '\0'), "\x1f", "\"", "\\", "<", ">", "&", "\x7f", "\x80",
                                  "\xff", "\xc3\xa9", "\xe2\x80\xa8", " ", "~"};
  for (const std::string& special : specials) {
    // With 17 filler bytes the special one visits every place in two groups of eight and in the
    // tail behind them.
    for (size_t at = 0; at <= 17; ++at) {
      std::string value(17, 'a');
      value.insert(at, special);
      text::CsvTable t;
      t.AddRow({"k"});
      t.AddRow({value});
      // JsonString supplies the expected text, so both must escape alike.
      EXPECT_EQ(text::PrettyRows(t), "{\n    \"k\": " + text::JsonString(value) + "\n}\n")
          << testing::PrintToString(value);
    }
  }
}

}  // namespace
