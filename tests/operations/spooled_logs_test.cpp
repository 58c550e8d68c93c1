// The logs of a suggestion kept in a temporary file: read back in pieces they
// give exactly what the whole table gave, the file has no name and goes with
// its object, and a temporary directory that cannot take them says so.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "harness.h"
#include "operations/operations.h"
#include "text/csv.h"
#include "text/logs_summary.h"
#include "text/logs_view.h"

namespace {

using ops_test::Event;
using ops_test::OpsTest;
namespace fs = std::filesystem;


// Open descriptors of this process on files in dir (named or not).
int OpenIn(const fs::path& dir) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (!ec && target.string().starts_with(dir.string() + "/")) ++count;
  }
  return count;
}

// A logs table of several read pieces whose quoted fields (commas, doubled
// quotes, line breaks, CR LF) stand across every piece boundary.
std::string ManyPieces() {
  std::string csv = "time,\"sample, quoted\",note\r\n";
  for (size_t boundary = text::kStreamPiece; boundary <= 3 * text::kStreamPiece; boundary += text::kStreamPiece) {
    int i = 0;
    while (csv.size() < boundary - 700) {
      csv += "2026-12-0" + std::to_string(i % 9 + 1) + ",\"say \"\"hi\"\", a,b\",<nil>\n";
      csv += "t" + std::to_string(i++) + ",\"line one\r\nline two\",\"<&>\"\r\n";
    }
    // One record, a long quoted field with every kind of byte, across the boundary.
    csv += "long,\"";
    while (csv.size() < boundary + 700) csv += "x,\"\"y\"\"\nz\r\n";
    csv += "\",end\n";
  }
  return csv;
}

TEST_F(OpsTest, LogsOfManyPiecesReadBackAsTheWholeTable) {
  const std::string csv = ManyPieces();
  ASSERT_GT(csv.size(), 3 * text::kStreamPiece);
  text::CsvTable whole;
  std::string error;
  ASSERT_TRUE(text::ReadCsv(csv, whole, error)) << error;
  service.Answer("/api/v2/assets/a1/logs", {200, csv});

  auto logs = operations::GetTuningEventLogs(state, Event("e1", "a1"));
  ASSERT_TRUE(logs) << logs.error().Plain();
  EXPECT_EQ(logs->Rows(), whole.Rows());
  EXPECT_EQ(logs->Bytes(), csv.size());

  std::string view, written;
  ASSERT_TRUE(logs->WriteView([&](std::string_view piece) -> errors::Status {
    view.append(piece);
    return {};
  }));
  EXPECT_TRUE(view == text::PrettyRows(whole));
  ASSERT_TRUE(logs->WriteCsv([&](std::string_view piece) -> errors::Status {
    written.append(piece);
    return {};
  }));
  std::string wholeCsv;
  text::WriteCsv(whole, wholeCsv);
  EXPECT_TRUE(written == wholeCsv);

  // Any size of read piece gives the same records.
  for (size_t piece : {size_t{1} << 16, size_t{4093}}) {
    text::CsvTable again;
    ASSERT_TRUE(logs->ForEachBlock(
        [&](const text::CsvTable& block) -> errors::Status {
          for (size_t r = 0; r < block.Rows(); ++r) again.AddRow(block.Row(r));
          return {};
        },
        piece));
    EXPECT_TRUE(again == whole) << "pieces of " << piece;
  }

  EXPECT_THAT(Log(), testing::HasSubstr(fmt::format("got tuning logs: {} rows, {} bytes for tuningID: e1\n",
                                                     whole.Rows(), csv.size())));
}

TEST_F(OpsTest, TheKeptFileHasNoNameAndGoesWithItsLogs) {
  const fs::path tmp = dir / "tmp";
  fs::create_directory(tmp);
  test_support::TmpdirAt use(tmp);
  service.Answer("/api/v2/assets/a1/logs", {200, "a,b\n1,2\n"});
  {
    auto logs = operations::GetTuningEventLogs(state, Event("e1", "a1"));
    ASSERT_TRUE(logs) << logs.error().Plain();
    EXPECT_EQ(logs->Rows(), 2u);
    EXPECT_TRUE(fs::is_empty(tmp));
    EXPECT_EQ(OpenIn(tmp), 1);
    operations::SpooledLogs moved = std::move(*logs);
    EXPECT_EQ(OpenIn(tmp), 1);
    EXPECT_EQ(moved.Rows(), 2u);
    EXPECT_EQ(logs->Rows(), 0u);
  }
  EXPECT_EQ(OpenIn(tmp), 0);
  EXPECT_TRUE(fs::is_empty(tmp));

  // Unreadable logs leave nothing open either.
  service.Answer("/api/v2/assets/a1/logs", {200, "a,b\n1\n"});
  EXPECT_FALSE(operations::GetTuningEventLogs(state, Event("e2", "a1")));
  EXPECT_EQ(OpenIn(tmp), 0);
}

TEST_F(OpsTest, AnUnusableTemporaryDirectoryIsAClearError) {
  const fs::path missing = dir / "missing";
  test_support::TmpdirAt use(missing);
  service.Answer("/api/v2/assets/a1/logs", {200, "a,b\n1,2\n"});
  auto logs = operations::GetTuningEventLogs(state, Event("e1", "a1"));
  ASSERT_FALSE(logs);
  const std::string why = "cannot keep the tuning logs in a temporary file in " + missing.string() +
                          ": no such file or directory";
  EXPECT_EQ(logs.error().Plain(), "Failed To get logs for tuning event: e1: " + why);
  const errors::Error* local = operations::SpoolFailure(logs.error());
  ASSERT_NE(local, nullptr);
  EXPECT_EQ(local->Plain(), why);
  // Nothing is asked of the service when the answer has nowhere to go.
  EXPECT_TRUE(service.Requests().empty());

  // A failure of the service is not one of this host.
  test_support::TmpdirAt back(dir);
  service.Answer("/api/v2/assets/a1/logs", {500, "busy"});
  auto failed = operations::GetTuningEventLogs(state, Event("e1", "a1"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(operations::SpoolFailure(failed.error()), nullptr);
}

// A record too large to handle is refused with a message the operator is
// shown; one just within the bound is kept and written out whole.
TEST_F(OpsTest, ARecordTooLargeIsRefusedAndOneWithinTheBoundIsWrittenWhole) {
  const std::string within(text::kMaxRecord - 64, 'w');
  service.Answer("/api/v2/assets/a1/logs", {200, "id,sample\n1,\"" + within + "\"\n2,x\n"});
  auto kept = operations::GetTuningEventLogs(state, Event("e1", "a1"));
  ASSERT_TRUE(kept) << kept.error().Plain();
  std::string view;
  ASSERT_TRUE(kept->WriteView([&](std::string_view piece) -> errors::Status {
    view.append(piece);
    return {};
  }));
  EXPECT_TRUE(view == "{\n    \"id\": \"1\",\n    \"sample\": \"" + within + "\"\n}\n{\n    \"id\": \"2\",\n"
                      "    \"sample\": \"x\"\n}\n");

  service.Answer("/api/v2/assets/a1/logs", {200, "id,sample\n1,x\n2,\"" + std::string(text::kMaxRecord, 'o') + "\"\n"});
  auto refused = operations::GetTuningEventLogs(state, Event("e2", "a1"));
  ASSERT_FALSE(refused);
  const std::string why = "cannot handle the tuning logs: record on line 3 is larger than 16 MiB: too large to handle";
  EXPECT_EQ(refused.error().Plain(), "Failed To get logs for tuning event: e2: " + why);
  const errors::Error* told = operations::SpoolFailure(refused.error());
  ASSERT_NE(told, nullptr);
  EXPECT_EQ(told->Plain(), why);
}

// A summary alone keeps nothing: it needs no temporary directory at all.
TEST_F(OpsTest, ASummaryKeepsNothing) {
  test_support::TmpdirAt use(dir / "missing");
  service.Answer("/api/v2/assets/a1/logs", {200, "sourceIp\n10.0.0.7\n10.0.0.7\n"});
  text::LogsSummarizer summarizer;
  auto summed = operations::SummarizeTuningEventLogs(state, Event("e1", "a1"), summarizer);
  ASSERT_TRUE(summed) << summed.error().Plain();
  EXPECT_EQ(summarizer.Finish().requests, 2u);
  EXPECT_THAT(Log(), testing::HasSubstr("got tuning logs: 3 rows, 27 bytes for tuningID: e1\n"));

  // Its failures are those of the fetch.
  service.Answer("/api/v2/assets/a1/logs", {200, "a,b\n1\n"});
  text::LogsSummarizer again;
  auto ragged = operations::SummarizeTuningEventLogs(state, Event("e1", "a1"), again);
  ASSERT_FALSE(ragged);
  EXPECT_EQ(ragged.error().Plain(), "Error while reading tuning logs file\n: record on line 2: wrong number of fields");
}

TEST(SpooledLogs, EmptyLogsHaveNoRecordsAndWriteNothing) {
  auto spooled = operations::SpoolLogsText("");
  ASSERT_TRUE(spooled);
  const operations::SpooledLogs none;
  const operations::SpooledLogs* both[] = {&none, &*spooled};
  for (const operations::SpooledLogs* logs : both) {
    EXPECT_EQ(logs->Rows(), 0u);
    std::string out;
    auto sink = [&](std::string_view piece) -> errors::Status {
      out.append(piece);
      return {};
    };
    EXPECT_TRUE(logs->WriteView(sink));
    EXPECT_TRUE(logs->WriteCsv(sink));
    EXPECT_EQ(out, "");
  }
}

TEST(SpooledLogs, AFailingSinkStopsTheWritingWithItsError) {
  std::string csv = "h\n";
  while (csv.size() < 3 * text::kStreamPiece) csv += "a value of the logs\n";
  auto logs = operations::SpoolLogsText(csv);
  ASSERT_TRUE(logs) << logs.error().Plain();
  int calls = 0;
  auto st = logs->WriteCsv([&](std::string_view) -> errors::Status {
    if (++calls == 2) return errors::Fail(errors::New("disk gone"));
    return {};
  });
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Plain(), "disk gone");
  EXPECT_EQ(calls, 2);
}

}  // namespace
