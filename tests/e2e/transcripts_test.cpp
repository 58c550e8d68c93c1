// Whole runs of the tool read from tests/e2e/transcripts/*.txt, one file per
// case. A file has header lines, then a line "--- stdout" and, after it, the
// complete standard output expected, byte for byte.
//
// Header lines (blank lines and lines starting with # are skipped):
//   args: -env embedded        the words after the program name
//   input: q                   one answer line; repeat for more; none: no input at all
//   input-partial: q           text without a line end, after the lines
//   setup: NAME                a prepared sandbox (see kSetups)
//   env: NAME=VALUE            an environment variable for the run
//   status: 0                  the exit status
//   stderr-has: TEXT           TEXT stands in standard error
//   log-has: TEXT              TEXT stands in /var/log/vesk_agent/tarn-gate-tool.log
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_files.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;

// Two assets in the agent's rules policy.
const char* kPolicy =
    R"({"rulebase":{"rulesConfig":[{"assetId":"asset-1","assetName":"shop","priority":1},)"
    R"({"assetId":"asset-2/","assetName":"api","priority":2}],"usersIdentifiers":[]}})";

const std::map<std::string, std::function<void(const e2e::Sandbox&)>> kSetups = {
    {"policy", [](const e2e::Sandbox& box) { box.WritePolicy(kPolicy); }},
    // helm, docker and veskctl exist but answer nothing, whatever this machine has.
    {"failing-tools",
     [](const e2e::Sandbox& box) {
       for (const char* name : {"helm", "docker", "veskctl", "kubectl"}) {
         box.Stub(name, std::string("echo \"") + name + ": not available here\" >&2\nexit 1");
       }
     }},
    // The log directory's path names a plain file.
    {"log-dir-is-file", [](const e2e::Sandbox& box) { std::ofstream(box.LogDir()) << "not a directory\n"; }},
};

struct Transcript {
  std::string name;
  std::vector<std::string> args;
  std::string input;
  std::string partial;
  std::vector<std::string> setups;
  std::map<std::string, std::string> env;
  int status = 0;
  std::vector<std::string> stderrHas;
  std::vector<std::string> logHas;
  std::string stdoutText;
};

void PrintTo(const Transcript& t, std::ostream* os) { *os << t.name; }

Transcript parseTranscript(const fs::path& path) {
  Transcript t;
  t.name = e2e::CaseName(path);
  std::string text = test_support::ReadFile(path);
  const std::string marker = "--- stdout\n";
  size_t at = text.find(marker);
  if (at == std::string::npos) throw std::runtime_error(path.string() + ": no '--- stdout' line");
  t.stdoutText = text.substr(at + marker.size());
  std::istringstream header(text.substr(0, at));
  for (std::string line; std::getline(header, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto [key, value] = e2e::HeaderField(path.string(), line);
    if (key == "args") {
      t.args = e2e::Words(value);
    } else if (key == "input") {
      t.input += value + "\n";
    } else if (key == "input-partial") {
      t.partial = value;
    } else if (key == "setup") {
      if (!kSetups.contains(value)) throw std::runtime_error(path.string() + ": unknown setup " + value);
      t.setups.push_back(value);
    } else if (key == "env") {
      size_t eq = value.find('=');
      t.env[value.substr(0, eq)] = eq == std::string::npos ? "" : value.substr(eq + 1);
    } else if (key == "status") {
      t.status = std::stoi(value);
    } else if (key == "stderr-has") {
      t.stderrHas.push_back(value);
    } else if (key == "log-has") {
      t.logHas.push_back(value);
    } else {
      throw std::runtime_error(path.string() + ": unknown key " + key);
    }
  }
  return t;
}

std::vector<Transcript> loadTranscripts() { return e2e::LoadCases("transcripts", parseTranscript); }

class TranscriptTest : public testing::TestWithParam<Transcript> {};

TEST_P(TranscriptTest, RunMatches) {
  if (auto why = e2e::Sandbox::Unavailable()) GTEST_SKIP() << *why;
  const Transcript& t = GetParam();
  e2e::Sandbox box;
  for (const auto& setup : t.setups) kSetups.at(setup)(box);

  e2e::Run request;
  request.args = t.args;
  request.env = t.env;
  request.input = t.input + t.partial;
  auto run = box.Exec(request);

  ASSERT_EQ(run.setupError, "");
  ASSERT_FALSE(run.timedOut);
  EXPECT_EQ(run.out, t.stdoutText);
  EXPECT_EQ(run.status, t.status) << "signal " << run.signal << "\nstderr:\n" << run.err;
  for (const auto& part : t.stderrHas) EXPECT_THAT(run.err, HasSubstr(part));
  std::string log = box.ReadLog();
  for (const auto& part : t.logHas) EXPECT_THAT(log, HasSubstr(part));
}

INSTANTIATE_TEST_SUITE_P(Transcripts, TranscriptTest, testing::ValuesIn(loadTranscripts()),
                         [](const testing::TestParamInfo<Transcript>& info) { return info.param.name; });

}  // namespace
