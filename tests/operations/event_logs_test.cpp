// Fetching a tuning event's request logs and exporting them to CSV.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "harness.h"
#include "operations/operations.h"

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ops_test::Event;
using ops_test::OpsTest;

// The names in a directory.
std::vector<std::string> Names(const std::filesystem::path& dir) {
  // directory_iterator gives the entries in no fixed order, so callers test a property of each
  // name or expect a single one.
  std::vector<std::string> out;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) out.push_back(entry.path().filename().string());
  return out;
}

// Every record of kept logs, read back as the view and the export read them.
std::vector<std::vector<std::string>> Cells(const operations::SpooledLogs& logs) {
  // The cells are copied into owned strings, so the result doesn't depend on the table handed to
  // the callback. A read failure is reported without ending the test, and the result then holds
  // just the rows gathered before it.
  std::vector<std::vector<std::string>> out;
  auto read = logs.ForEachBlock([&](const text::CsvTable& t) -> errors::Status {
    for (size_t r = 0; r < t.Rows(); ++r) {
      const auto row = t.Row(r);
      out.emplace_back(row.begin(), row.end());
    }
    return {};
  });
  EXPECT_TRUE(read) << read.error().Plain();
  return out;
}

// The slash in the asset must travel as %2F to stay inside one path segment, while the ID is
// escaped by query rules. The body mixes CRLF and LF line ends, a quoted comma and a blank line:
// the comma stays inside its cell, and the blank line gives no record, so three rows remain.
TEST_F(OpsTest, LogsRequestEscapesAssetAndIdAndReadsTheCsv) {
  // & and a blank in the ID must not split or cut the query.
  service.Answer("/api/v2/assets/a%2Fb/logs", {200, "url,source\r\n/x,\"1.2.3.4, 5.6.7.8\"\n\n/y,\n"});
  auto rows = operations::GetTuningEventLogs(state, Event("f3&x=1 y", "a/b"));
  ASSERT_TRUE(rows) << rows.error().Plain();
  EXPECT_EQ(Cells(*rows), (std::vector<std::vector<std::string>>{
                              {"url", "source"}, {"/x", "1.2.3.4, 5.6.7.8"}, {"/y", ""}}));

  const auto reqs = service.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].method, "GET");
  EXPECT_EQ(reqs[0].target, "/api/v2/assets/a%2Fb/logs?id=f3%26x%3D1+y");
  // Were the & left unescaped, the service would see a second parameter named x. One parameter
  // with the ID intact shows that the value survives decoding, with the plus sign turned back into
  // a blank.
  ASSERT_EQ(reqs[0].params.size(), 1u);
  EXPECT_EQ(reqs[0].params.begin()->first, "id");
  EXPECT_EQ(reqs[0].params.begin()->second, "f3&x=1 y");
  // The log says how much came, never what: the cells hold clients'
  // addresses, headers and tokens.
  EXPECT_THAT(LogLines(), Contains("INFO: got tuning logs: 3 rows, 39 bytes for tuningID: f3&x=1 y"));
  // The whole log text is searched, not just the summary line, so a cell leaked by any other
  // message fails too.
  for (const char* cell : {"url", "source", "/x", "1.2.3.4", "5.6.7.8", "/y"}) {
    EXPECT_THAT(Log(), Not(HasSubstr(cell))) << cell;
  }
}

// An empty answer is a success with no rows. A record whose cell count differs from the header's
// is an error, and so is a status other than 200.
TEST_F(OpsTest, LogsAnswersAndFailures) {
  service.Answer("/api/v2/assets/a1/logs", {200, ""});
  auto empty = operations::GetTuningEventLogs(state, Event("e0", "a1"));
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->Rows(), 0u);
  EXPECT_THAT(LogLines(), Contains("INFO: got tuning logs: 0 rows, 0 bytes for tuningID: e0"));

  service.Answer("/api/v2/assets/ragged/logs", {200, "a,b\nc\n"});
  auto ragged = operations::GetTuningEventLogs(state, Event("e1", "ragged"));
  ASSERT_FALSE(ragged);
  EXPECT_THAT(ragged.error().Plain(), testing::StartsWith("Error while reading tuning logs file\n: "));
  // The reader's own error is kept as the cause here, unlike the export failures below, which have
  // none.
  ASSERT_NE(ragged.error().Cause(), nullptr);
  // The byte count is logged even though reading fails: "a,b\n" and "c\n" make 6 bytes, and no row
  // is counted.
  EXPECT_THAT(LogLines(), Contains("INFO: got tuning logs: 0 rows, 6 bytes for tuningID: e1"));

  service.Answer("/api/v2/assets/gone/logs", {404, "no logs"});
  auto gone = operations::GetTuningEventLogs(state, Event("e2", "gone"));
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().Plain(),
            "Failed To get logs for tuning event: e2: "
            "request /api/v2/assets/gone/logs?id=e2 return non ok response code: 404, body: no logs");
}

// Logs of these records, kept as a fetch keeps them.
operations::SpooledLogs Table(const std::vector<std::vector<std::string_view>>& rows) {
  // The rows go through CSV text and SpoolLogsText because the export takes spooled logs, not a
  // table.
  text::CsvTable t;
  for (const auto& r : rows) t.AddRow(r);
  std::string csv;
  text::WriteCsv(t, csv);
  auto kept = operations::SpoolLogsText(csv);
  EXPECT_TRUE(kept) << kept.error().Plain();
  // If spooling fails, the caller gets empty logs and runs on, with the failure already recorded
  // above.
  return kept ? std::move(*kept) : operations::SpooledLogs();
}

TEST_F(OpsTest, ExportWritesTheCsvReplacesEarlierExportsAndReports) {
  // Each record holds a cell that needs quoting: a comma, doubled quotes, a leading blank, a lone
  // \. and a line break. The empty cell stays bare, so its record ends right after the comma.
  const auto first = Table({{"url", "note"}, {"/a,b", "say \"hi\""}, {" lead", ""}, {"\\.", "multi\nline"}});
  ASSERT_TRUE(operations::SaveTuningEventLogsTo(terminal, dir.string(), "f3a1", first));
  const auto file = dir / "viewLogs-f3a1.csv";
  EXPECT_EQ(ops_test::ReadFile(file), "url,note\n\"/a,b\",\"say \"\"hi\"\"\"\n\" lead\",\n\"\\.\",\"multi\nline\"\n");

  // The second export uses the same ID and is much shorter, so any bytes left over from the first
  // would show after "x\n".
  ASSERT_TRUE(operations::SaveTuningEventLogsTo(terminal, dir.string(), "f3a1", Table({{"x"}})));
  EXPECT_EQ(ops_test::ReadFile(file), "x\n");

  const std::string report = "Logs saved to: " + file.string() + "\n\n===================================\n";
  EXPECT_EQ(terminal.out, report + report);

  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // umask can't be read without being set, so it is set to 0 and put back at once. With a mask of
  // 022, for example, the file must have mode 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);

  // The file bears the ID as it is; the report shows its control bytes.
  terminal.out.clear();
  ASSERT_TRUE(operations::SaveTuningEventLogsTo(terminal, dir.string(), "e\x1b[31m\nx", Table({{"x"}})));
  EXPECT_EQ(ops_test::ReadFile(dir / "viewLogs-e\x1b[31m\nx.csv"), "x\n");
  EXPECT_EQ(terminal.out, "Logs saved to: " + dir.string() + "/viewLogs-e\\x1b[31m\\nx.csv\n\n"
                          "===================================\n");
}

TEST_F(OpsTest, ExportFailuresAreNewErrorsAndPrintNothing) {
  // Names planted where the export goes: it must neither follow a link, nor
  // write into or block on anything but a regular file.
  std::filesystem::create_symlink("/dev/full", dir / "viewLogs-full.csv");
  std::filesystem::create_symlink(dir / "nowhere.csv", dir / "viewLogs-dangling.csv");
  // The temporary stream closes at the end of the statement, so "keep" is on disk before the
  // export runs.
  std::ofstream(dir / "victim.txt") << "keep";
  std::filesystem::create_symlink(dir / "victim.txt", dir / "viewLogs-linked.csv");
  // Nothing reads this FIFO, so an ordinary blocking open for writing would hang the test instead
  // of failing it.
  ASSERT_EQ(::mkfifo((dir / "viewLogs-fifo.csv").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "viewLogs-dir.csv");
  const std::string d = dir.string();
  struct Case {
    std::string dir;
    std::string id;
    std::string message;
  };
  // The five planted names share one message, whatever kind of entry they are, so it is built from
  // the ID alone.
  auto refused = [&](const std::string& id) {
    const std::string path = d + "/viewLogs-" + id + ".csv";
    return Case{d, id, "failed creating file: " + path + ", err: open " + path + ": not a regular file"};
  };
  // The NUL case passes its length, 3, because a plain literal would end at "a". The 300-letter ID
  // exceeds the usual limit of 255 bytes for a file name.
  const Case cases[] = {
      {d, "../escape", "failed creating file: " + d + "/viewLogs-../escape.csv, err: open " + d +
                           "/viewLogs-../escape.csv: invalid file name"},
      // The ID's control bytes are shown visibly.
      {d, std::string("a\0b", 3), "failed creating file: " + d + "/viewLogs-a\\x00b.csv, err: open " + d +
                                      "/viewLogs-a\\x00b.csv: invalid file name"},
      {d, "e\x1b[31m\n/", "failed creating file: " + d + "/viewLogs-e\\x1b[31m\\n/.csv, err: open " + d +
                              "/viewLogs-e\\x1b[31m\\n/.csv: invalid file name"},
      {d + "/missing", "x", "failed creating file: " + d + "/missing/viewLogs-x.csv, err: open " + d +
                                "/missing/viewLogs-x.csv: no such file or directory"},
      {d, std::string(300, 'n'), "failed creating file: " + d + "/viewLogs-" + std::string(300, 'n') +
                                     ".csv, err: open " + d + "/viewLogs-" + std::string(300, 'n') +
                                     ".csv: file name too long"},
      refused("full"),
      refused("dangling"),
      refused("linked"),
      refused("fifo"),
      refused("dir"),
  };
  for (const Case& c : cases) {
    auto st = operations::SaveTuningEventLogsTo(terminal, c.dir, c.id, Table({{"a", "b"}}));
    ASSERT_FALSE(st);
    EXPECT_EQ(st.error().Plain(), c.message);
    // A null cause means the message is all there is: it holds the system's reason as text and
    // wraps no other error.
    EXPECT_EQ(st.error().Cause(), nullptr);
  }
  EXPECT_EQ(terminal.out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.parent_path() / "escape.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere.csv"));
  EXPECT_EQ(ops_test::ReadFile(dir / "victim.txt"), "keep");
  // The link itself must survive as well as its target: replacing it with a regular file would
  // also have left victim.txt unchanged.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "viewLogs-linked.csv"));
  // No name starting with .viewLogs may remain, so a refused export leaves no hidden working file
  // behind.
  EXPECT_THAT(Names(dir), testing::Each(testing::Not(testing::StartsWith(".viewLogs"))));
}

TEST_F(OpsTest, AFailedExportKeepsTheEarlierOne) {
  const auto file = dir / "viewLogs-e1.csv";
  std::ofstream(file) << "earlier,export\n";
  // Larger than the file size limit set below: the write fails half-way,
  // as on a full disk.
  std::string big = "h\n";
  while (big.size() < 300000) big += "a row of the logs\n";
  // The logs are spooled before the limit drops, so keeping these 300000 bytes is not itself cut
  // short.
  auto logs = operations::SpoolLogsText(big);
  ASSERT_TRUE(logs) << logs.error().Plain();

  // By default SIGXFSZ ends the process. While it is ignored, a write past the limit fails with an
  // error that the export can report.
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved{};
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Just the soft limit is lowered. The hard limit stays, so the saved value can be restored
  // without privileges.
  rlimit small = saved;
  small.rlim_cur = 100000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // Limit and signal action are both restored before the first assertion, since a failing ASSERT
  // returns at once and would leave them in force for later tests.
  auto st = operations::SaveTuningEventLogsTo(terminal, dir.string(), "e1", *logs);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &previous, nullptr);

  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Plain(),
            "failed writing file: " + file.string() + ", err: write " + file.string() + ": file too large");
  EXPECT_EQ(terminal.out, "");
  EXPECT_EQ(ops_test::ReadFile(file), "earlier,export\n");
  // The earlier export is the sole entry, so the half-written data was not left under another
  // name.
  EXPECT_THAT(Names(dir), testing::ElementsAre("viewLogs-e1.csv"));
}

}  // namespace
