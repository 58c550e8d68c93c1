// Whole operator sessions against the stand-in tuning service, one file per
// case in tests/e2e/workflows/*.txt. The operator's answers are piped into the
// real binary (under the sandbox, in the chosen environment) and the test
// compares the complete standard output, the requests the service received,
// and the export files left in /var/log/vesk_agent.
//
// Header lines (blank lines and lines starting with # are skipped):
//   data: small              the data set tests/e2e/data/<name>; "demo" is sim/demo (default small)
//   env: embedded            embedded (TUNING_HOST), docker (-agent/-tuning-host) or k8s (port forwarding)
//   args: -env embedded      replaces the environment's usual words after the program name
//   var: NAME=VALUE          an environment variable for the run (TZ is EET-2 unless given)
//   faults: [...]            the service's failure switches (faults.json), one line of JSON
//   input: 2                 one answer line; repeat for more
//   status: 0                the exit status (default 0)
//   log-has: TEXT            TEXT stands in the tool's log file
//   log-lacks: TEXT          TEXT stands nowhere in the log file
//   stderr-has: TEXT         TEXT stands in standard error, where the prompts go
//                            (in these three, \n is a line end and \\ a backslash)
//   call-has: kubectl get    some call of a stand-in program began with these words
// Sections, each up to the next section line:
//   --- data PATH            replaces (or adds) PATH in the copy of the data set before the run
//   --- stdout               the complete standard output
//   --- requests             every request the service received, in order, one a line:
//                            METHOD PATH[?QUERY][ BODY]
//                            (the requests of a fetch over the assets go out at once: a run of
//                            GET lines is compared without its order)
//   --- file NAME            an export file expected in /var/log/vesk_agent, with its content;
//                            no other file than the log may be there
// In stdout and requests, {{host}} stands for the service's "127.0.0.1:PORT", and a
// line holding {{any}} matches a line with any text in its place (error places).
// In every case, standard output, standard error and the log hold no raw
// control byte but the line end, and no character that reorders the display,
// whatever the service and the policy sent.
//
// TG_E2E_ACTUAL_DIR=DIR writes each run's actual stdout and requests to DIR.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "case_files.h"
#include "sandbox.h"
#include "sim_env.h"

namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using testing::Not;

using e2e::kLogName;

struct Workflow {
  std::string name;
  std::string data = "small";
  std::string env = "embedded";
  std::vector<std::string> args;
  bool argsGiven = false;
  std::map<std::string, std::string> vars;
  std::string faults;
  std::vector<std::pair<std::string, std::string>> dataFiles;
  std::string input;
  int status = 0;
  std::vector<std::string> logHas;
  std::vector<std::string> logLacks;
  std::vector<std::string> stderrHas;
  std::vector<std::vector<std::string>> callHas;
  std::string stdoutText;
  bool hasRequests = false;
  std::vector<std::string> requests;
  std::map<std::string, std::string> files;
};

void PrintTo(const Workflow& w, std::ostream* os) { *os << w.name; }

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
  return text;
}

// A header's text with \n as a line end and \\ as a backslash.
std::string unescape(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[++i] == 'n' ? '\n' : '\\';
    } else {
      out += text[i];
    }
  }
  return out;
}

void parseHeader(Workflow& w, const std::string& where, const std::string& line) {
  const auto [key, value] = e2e::HeaderField(where, line);
  if (key == "data") {
    w.data = value;
  } else if (key == "env") {
    w.env = value;
  } else if (key == "args") {
    w.args = e2e::Words(value);
    w.argsGiven = true;
  } else if (key == "var") {
    size_t eq = value.find('=');
    w.vars[value.substr(0, eq)] = eq == std::string::npos ? "" : value.substr(eq + 1);
  } else if (key == "faults") {
    w.faults = value;
  } else if (key == "input") {
    w.input += value + "\n";
  } else if (key == "status") {
    w.status = std::stoi(value);
  } else if (key == "log-has") {
    w.logHas.push_back(unescape(value));
  } else if (key == "log-lacks") {
    w.logLacks.push_back(unescape(value));
  } else if (key == "stderr-has") {
    w.stderrHas.push_back(unescape(value));
  } else if (key == "call-has") {
    w.callHas.push_back(e2e::Words(value));
  } else {
    throw std::runtime_error(where + ": unknown key " + key);
  }
}

Workflow parseWorkflow(const fs::path& path) {
  Workflow w;
  w.name = e2e::CaseName(path);
  const std::string where = path.string();
  std::istringstream in(test_support::ReadFile(path));
  std::string section;  // empty: the header
  std::string body;
  auto finish = [&] {
    if (section.empty()) return;
    if (section == "stdout") {
      w.stdoutText = body;
    } else if (section == "requests") {
      w.hasRequests = true;
      for (const auto& line : lines(body)) {
        if (!line.empty()) w.requests.push_back(line);
      }
    } else if (section.starts_with("file ")) {
      w.files[section.substr(5)] = body;
    } else if (section.starts_with("data ")) {
      w.dataFiles.emplace_back(section.substr(5), body);
    } else {
      throw std::runtime_error(where + ": unknown section " + section);
    }
  };
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("--- ")) {
      finish();
      section = line.substr(4);
      body.clear();
      continue;
    }
    if (!section.empty()) {
      body += line + "\n";
    } else if (!line.empty() && line[0] != '#') {
      parseHeader(w, where, line);
    }
  }
  finish();
  if (!w.hasRequests) throw std::runtime_error(where + ": no '--- requests' section");
  return w;
}

std::vector<Workflow> loadWorkflows() { return e2e::LoadCases("workflows", parseWorkflow); }

// Whether actual fits the pattern, where each {{any}} stands for any text.
bool fits(const std::string& pattern, const std::string& actual) {
  const std::string any = "{{any}}";
  size_t at = pattern.find(any);
  if (at == std::string::npos) return pattern == actual;
  if (actual.compare(0, at, pattern, 0, at) != 0) return false;
  std::string rest = pattern.substr(at + any.size());
  for (size_t from = at; from <= actual.size(); ++from) {
    if (fits(rest, actual.substr(from))) return true;
  }
  return false;
}

// The expected text with every wildcard line that fits replaced by the actual
// line, so that a comparison shows only the real differences.
std::string resolve(const std::string& expected, const std::string& actual) {
  if (expected.find("{{any}}") == std::string::npos) return expected;
  std::vector<std::string> want = lines(expected), got = lines(actual);
  std::string out;
  for (size_t i = 0; i < want.size(); ++i) {
    out += (i < got.size() && fits(want[i], got[i])) ? got[i] : want[i];
    out += "\n";
  }
  if (!expected.empty() && expected.back() != '\n') out.pop_back();
  return out;
}

// Sorts every run of GET lines: the tool asks the assets of a fetch at once,
// so their requests arrive in any order.
void inFetchOrder(std::vector<std::string>& requests) {
  auto isGet = [](const std::string& r) { return r.starts_with("GET "); };
  for (auto run = requests.begin(); run != requests.end();) {
    run = std::find_if(run, requests.end(), isGet);
    auto end = std::find_if_not(run, requests.end(), isGet);
    std::sort(run, end);
    run = end;
  }
}

std::string requestLine(const e2e::SimRequest& r) {
  std::string line = r.method + " " + r.path;
  if (!r.query.empty()) line += "?" + r.query;
  if (!r.body.empty()) line += " " + r.body;
  return line;
}

fs::path dataSet(const std::string& name) {
  if (name == "demo") return e2e::kDemoData;
  return fs::path(TG_SOURCE_DIR) / "tests" / "e2e" / "data" / name;
}

std::vector<std::string> defaultArgs(const std::string& env, const e2e::SimEnv& sim) {
  if (env == "embedded") return {"-env", "embedded"};
  if (env == "docker") return {"-env", "docker", "-agent", sim::kAgentContainer, "-tuning-host", sim.Host()};
  if (env == "k8s") return {"-env", "k8s"};
  throw std::runtime_error("unknown environment " + env);
}

void keepActual(const std::string& name, const std::string& host, const std::string& out,
                const std::vector<std::string>& requests) {
  const char* dir = std::getenv("TG_E2E_ACTUAL_DIR");
  if (dir == nullptr || *dir == '\0') return;
  fs::create_directories(dir);
  std::ofstream(fs::path(dir) / (name + ".stdout"), std::ios::binary) << replaceAll(out, host, "{{host}}");
  std::ofstream req(fs::path(dir) / (name + ".requests"), std::ios::binary);
  for (const auto& r : requests) req << replaceAll(r, host, "{{host}}") << "\n";
}

// The first raw control byte of text other than the line end (C0, DEL, a C1
// control in UTF-8, or a bidirectional control: U+202A..U+202E, U+2066..U+2069),
// and where it stands; "" when there is none.
std::string firstControl(const std::string& text) {
  const auto at = [&](size_t k) { return k < text.size() ? static_cast<unsigned char>(text[k]) : 0; };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto b = at(i);
    const bool c1 = b == 0xC2 && at(i + 1) >= 0x80 && at(i + 1) <= 0x9F;
    const bool bidi = b == 0xE2 && ((at(i + 1) == 0x80 && at(i + 2) >= 0xAA && at(i + 2) <= 0xAE) ||
                                    (at(i + 1) == 0x81 && at(i + 2) >= 0xA6 && at(i + 2) <= 0xA9));
    if ((b < 0x20 && b != '\n') || b == 0x7F || c1 || bidi) {
      return "byte " + std::to_string(b) + " at " + std::to_string(i) + ": " +
             text.substr(i >= 40 ? i - 40 : 0, 80);
    }
  }
  return "";
}

class WorkflowTest : public testing::TestWithParam<Workflow> {};

TEST_P(WorkflowTest, SessionMatches) {
  if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
  const Workflow& w = GetParam();

  e2e::SimEnv sim(e2e::SimOptions{.data = dataSet(w.data)});
  for (const auto& [path, content] : w.dataFiles) {
    fs::create_directories((sim.Data() / path).parent_path());
    std::ofstream(sim.Data() / path, std::ios::binary | std::ios::trunc) << content;
  }
  if (!w.faults.empty()) sim.SetFaults(w.faults);
  sim.UseScenario(w.env);
  const std::string host = sim.Host();

  e2e::Sandbox box;
  e2e::Run run;
  run.args = w.argsGiven ? w.args : defaultArgs(w.env, sim);
  for (auto& a : run.args) a = replaceAll(a, "{{host}}", host);
  run.env["TZ"] = "EET-2";
  if (w.env == "embedded") run.env["TUNING_HOST"] = host;
  for (const auto& [key, value] : w.vars) run.env[key] = replaceAll(value, "{{host}}", host);
  run.input = w.input;
  sim.Apply(run);
  auto outcome = box.Exec(run);

  std::vector<std::string> requests;
  for (const auto& r : sim.Requests()) {
    requests.push_back(requestLine(r));
    // Every request names the tenant and declares nothing else, POSTs included.
    EXPECT_EQ(r.headers, (std::map<std::string, std::string>{{"X-Tenant-Id", "local"}})) << requestLine(r);
  }
  keepActual(w.name, host, outcome.out, requests);

  ASSERT_EQ(outcome.setupError, "");
  ASSERT_FALSE(outcome.timedOut) << "stdout so far:\n" << outcome.out;
  EXPECT_EQ(outcome.out, resolve(replaceAll(w.stdoutText, "{{host}}", host), outcome.out));
  EXPECT_EQ(outcome.status, w.status) << "signal " << outcome.signal << "\nstderr:\n" << outcome.err;
  EXPECT_THAT(outcome.leftovers, testing::IsEmpty());

  std::vector<std::string> wantRequests;
  for (const auto& r : w.requests) wantRequests.push_back(replaceAll(r, "{{host}}", host));
  inFetchOrder(requests);
  inFetchOrder(wantRequests);
  for (size_t i = 0; i < wantRequests.size() && i < requests.size(); ++i) {
    if (fits(wantRequests[i], requests[i])) wantRequests[i] = requests[i];
  }
  EXPECT_EQ(requests, wantRequests);

  std::map<std::string, std::string> files;
  if (fs::is_directory(box.LogDir())) {
    for (const auto& entry : fs::directory_iterator(box.LogDir())) {
      std::string name = entry.path().filename().string();
      if (name != kLogName) files[name] = test_support::ReadFile(entry.path());
    }
  }
  EXPECT_EQ(files, w.files);

  for (const auto& part : w.stderrHas) EXPECT_THAT(outcome.err, HasSubstr(part));
  std::string log = box.ReadLog();
  for (const auto& part : w.logHas) EXPECT_THAT(log, HasSubstr(part));
  for (const auto& part : w.logLacks) EXPECT_THAT(log, Not(HasSubstr(part)));
  EXPECT_EQ(firstControl(outcome.out), "") << "standard output";
  EXPECT_EQ(firstControl(outcome.err), "") << "standard error";
  EXPECT_EQ(firstControl(log), "") << "log";
  auto calls = sim.Calls();
  for (const auto& want : w.callHas) {
    bool found = std::any_of(calls.begin(), calls.end(), [&](const std::vector<std::string>& call) {
      return call.size() >= want.size() && std::equal(want.begin(), want.end(), call.begin());
    });
    EXPECT_TRUE(found) << "no call began with: " << testing::PrintToString(want);
  }
}

INSTANTIATE_TEST_SUITE_P(Workflows, WorkflowTest, testing::ValuesIn(loadWorkflows()),
                         [](const testing::TestParamInfo<Workflow>& info) { return info.param.name; });

}  // namespace
