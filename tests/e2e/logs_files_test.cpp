// The files behind a suggestion's logs, with the real binary in the sandbox:
// the logs kept in a nameless temporary file that nothing outlives, a full
// temporary directory named to the operator, and exports that never follow a
// planted link, never block on a FIFO and never give up an earlier export
// to a full disk.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sandbox.h"
#include "sim_env.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::IsEmpty;

// The all-assets list, then its first suggestion (f3a1 of shop-frontend).
constexpr const char* kToSuggestion = "2\n1\n1\n1\n";
constexpr const char* kExportDir = "/var/log/vesk_agent";

class LogsFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
    sim.emplace(e2e::SimOptions{.data = fs::path(TG_SOURCE_DIR) / "tests" / "e2e" / "data" / "small"});
    sim->UseScenario("embedded");
    spool = box.root / "spool";
    fs::create_directory(spool);
  }

  e2e::Run Session(const std::string& input) {
    e2e::Run run;
    run.args = {"-env", "embedded"};
    run.env["TUNING_HOST"] = sim->Host();
    run.env["TMPDIR"] = spool.string();
    run.input = input;
    sim->Apply(run);
    return run;
  }

  std::optional<e2e::SimEnv> sim;
  e2e::Sandbox box;
  fs::path spool;
};

// Descriptors of the running tool on files in dir, named or not.
std::vector<std::string> ToolFilesIn(const fs::path& dir) {
  std::vector<std::string> found;
  for (const auto& proc : fs::directory_iterator("/proc")) {
    std::error_code ec;
    if (fs::read_symlink(proc.path() / "exe", ec) != fs::path(e2e::kToolPath) || ec) continue;
    for (const auto& fd : fs::directory_iterator(proc.path() / "fd", ec)) {
      const std::string target = fs::read_symlink(fd.path(), ec).string();
      if (!ec && target.starts_with(dir.string() + "/")) found.push_back(target);
    }
  }
  return found;
}

// While the suggestion screen is up its logs are one open file without a
// name; however the tool then ends, nothing of them is left.
TEST_F(LogsFiles, KeptLogsHaveNoNameAndEndWithTheTool) {
  struct Case {
    std::string name;
    int signal;  // 0: the input ends, a fatal stop
  };
  for (const Case& c : {Case{"termination", SIGTERM}, Case{"interrupt", SIGINT}, Case{"end of input", 0}}) {
    SCOPED_TRACE(c.name);
    e2e::Run run = Session(kToSuggestion);
    std::vector<std::string> during;
    if (c.signal != 0) {
      run.signalWhen = "3. set a decision\n";
      run.signal = c.signal;
      run.whenShown = [&] { during = ToolFilesIn(spool); };
    }
    auto outcome = box.Exec(run);
    ASSERT_EQ(outcome.setupError, "");
    EXPECT_THAT(outcome.out, HasSubstr("3. set a decision\n"));
    if (c.signal != 0) {
      ASSERT_TRUE(outcome.signalled);
      ASSERT_EQ(during.size(), 1u);
      EXPECT_THAT(during[0], HasSubstr("(deleted)"));
    } else {
      EXPECT_EQ(outcome.status, 1);
      EXPECT_THAT(outcome.err, HasSubstr("Can't read user answer EOF"));
    }
    EXPECT_TRUE(fs::is_empty(spool));
    EXPECT_THAT(outcome.leftovers, IsEmpty());
  }
}

TEST_F(LogsFiles, AFullTemporaryDirectoryIsNamedAndTheToolGoesOn) {
  e2e::Run run = Session(std::string(kToSuggestion) + "B\nb\ny\nq\n");
  run.prepare = "mount -t tmpfs -o size=64k tmpfs " + spool.string() + " && { dd if=/dev/zero of=" +
                spool.string() + "/fill bs=4k 2>/dev/null || true; }";
  auto outcome = box.Exec(run);
  ASSERT_EQ(outcome.setupError, "");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_THAT(outcome.out, HasSubstr("Failed to retrieve logs\ncannot keep the tuning logs in a temporary file in " +
                                     spool.string() + ": no space left on device\n"));
  EXPECT_THAT(outcome.out, HasSubstr("Exiting tool"));
  EXPECT_THAT(box.ReadLog(), HasSubstr("failed to get tuning events logs for tuningID: f3a1, err: "));
  EXPECT_TRUE(fs::is_empty(spool));  // the tmpfs went with the sandbox
}

// An answer without end into a small temporary directory: the download
// stops at the first write the full disk refuses, and the message names the
// full disk, not the size limit that an endless answer would reach at last.
TEST_F(LogsFiles, AFullTemporaryDirectoryStopsAnEndlessAnswer) {
  sim->SetFaults(R"([{"endpoint": "logs", "action": "endless"}])");
  e2e::Run run = Session("");
  run.args = {"-env", "embedded", "logs", "f3a1", "-asset", "shop-frontend", "-o", "csv"};
  run.prepare = "mount -t tmpfs -o size=256k tmpfs " + spool.string();
  run.timeLimit = std::chrono::seconds(20);
  auto outcome = box.Exec(run);
  ASSERT_EQ(outcome.setupError, "");
  ASSERT_FALSE(outcome.timedOut) << "the download went on past the full disk";
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_THAT(outcome.err, HasSubstr("cannot keep the tuning logs in a temporary file in " + spool.string() +
                                     ": no space left on device\n"));
  EXPECT_THAT(outcome.err, testing::Not(HasSubstr("size limit")));
  // What came before the disk was full: about the tmpfs, no more.
  const std::string log = box.ReadLog();
  const size_t at = log.find("got tuning logs: 0 rows, ");
  ASSERT_NE(at, std::string::npos) << log;
  EXPECT_LT(std::stoull(log.substr(at + 25)), 4u << 20);
}

// A full disk in the log directory fails the export and keeps the earlier one
// whole, with no temporary file left beside it.
TEST_F(LogsFiles, AnExportOntoAFullDiskKeepsTheEarlierExport) {
  e2e::Run run = Session(std::string(kToSuggestion) + "2\n");
  const std::string dir = kExportDir, out = box.work.string();
  run.prepare = "mkdir -p " + dir + " && mount -t tmpfs -o size=128k tmpfs " + dir + " && printf 'earlier\\n' > " +
                dir + "/viewLogs-f3a1.csv && { dd if=/dev/zero of=" + dir + "/fill bs=4k 2>/dev/null || true; }";
  run.finish = "ls -A " + dir + " > " + out + "/listing; cp " + dir + "/viewLogs-f3a1.csv " + out + "/kept.csv";
  auto outcome = box.Exec(run);
  ASSERT_EQ(outcome.setupError, "");
  const std::string path = dir + "/viewLogs-f3a1.csv";
  EXPECT_THAT(outcome.out,
              HasSubstr("failed writing file: " + path + ", err: write " + path + ": no space left on device\n"));
  EXPECT_THAT(outcome.out, testing::Not(HasSubstr("Logs saved to:")));
  EXPECT_EQ(test_support::ReadFile(box.work / "kept.csv"), "earlier\n");
  EXPECT_EQ(test_support::ReadFile(box.work / "listing"), "fill\ntarn-gate-tool.log\nviewLogs-f3a1.csv\n");
}

// Names planted at the export's place are refused; what they point to stays
// as it was, and a FIFO does not hold the tool.
TEST_F(LogsFiles, AnExportRefusesWhatIsNotARegularFile) {
  const fs::path victim = box.root / "victim.txt";
  const std::string path = std::string(kExportDir) + "/viewLogs-f3a1.csv";
  const fs::path planted = box.LogDir() / "viewLogs-f3a1.csv";
  struct Case {
    std::string name;
    std::function<void()> plant;
  };
  const Case cases[] = {
      {"link to a file", [&] { fs::create_symlink(victim, planted); }},
      {"dangling link", [&] { fs::create_symlink(box.root / "made.csv", planted); }},
      {"fifo", [&] { ASSERT_EQ(::mkfifo(planted.c_str(), 0600), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::create_directories(box.LogDir());
    fs::remove(planted);
    std::ofstream(victim, std::ios::trunc) << "keep\n";
    c.plant();
    e2e::Run run = Session(std::string(kToSuggestion) + "2\n1\nn\nB\nB\nb\ny\nq\n");
    run.timeLimit = std::chrono::seconds(15);
    auto outcome = box.Exec(run);
    ASSERT_EQ(outcome.setupError, "");
    ASSERT_FALSE(outcome.timedOut);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    const std::string refused = "failed creating file: " + path + ", err: open " + path + ": not a regular file\n";
    // Entry 2 and the no to viewing: both exports refused.
    const size_t first = outcome.out.find(refused);
    ASSERT_NE(first, std::string::npos) << outcome.out;
    EXPECT_NE(outcome.out.find(refused, first + 1), std::string::npos);
    EXPECT_EQ(test_support::ReadFile(victim), "keep\n");
    EXPECT_FALSE(fs::exists(box.root / "made.csv"));
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(box.LogDir())) names.push_back(entry.path().filename());
    EXPECT_THAT(names, testing::UnorderedElementsAre("tarn-gate-tool.log", "viewLogs-f3a1.csv"));
  }
}

}  // namespace
