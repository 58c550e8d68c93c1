// The simulated environment for end-to-end runs: the stand-in tuning service
// and the stand-in outside programs of BUILD/sim (see sim/README.md).
//
//   if (auto why = e2e::SimEnv::Unavailable()) GTEST_SKIP() << *why;
//   e2e::Sandbox box;
//   e2e::SimEnv sim;                        // service on a copy of sim/demo
//   sim.UseScenario("embedded");            // or "docker", "k8s" (forwards to this service)
//   e2e::Run run;
//   run.args = {"-env", "embedded"};
//   run.env["TUNING_HOST"] = sim.Host();
//   run.input = "1\nq\n";
//   sim.Apply(run);                         // stand-ins first on PATH, records, network
//   auto outcome = box.Exec(run);
//   for (const auto& r : sim.Requests()) ...   // what the service received
//   for (const auto& c : sim.Calls()) ...      // {"docker", "ps"}, ...
//
// API:
//   static Unavailable()      why it cannot run here (no root, sim not built), or nothing
//   SimEnv(SimOptions)        copies options.data (default sim/demo) into a temporary folder and
//                             starts the service on it; throws std::runtime_error when it cannot
//   ~SimEnv()                 stops the service (SIGTERM, then reaped) and removes the folder
//   Port(), Host()            the service's port, "127.0.0.1:PORT"
//   Data()                    the copy the service serves; read again on every request, so a
//                             test may change it between or during runs
//   Dir()                     the temporary folder (programs.json, calls.jsonl, requests.jsonl...)
//   UseScenario(env, more)    writes the ready-made programs scenario of tarn-gate-sim-scenario for
//                             "docker", "k8s" or "embedded"; more: extra options of that program
//   Programs(), SetPrograms() read and replace the scenario, to change single answers
//   SetFaults(json), ClearFaults()   the service's failure switches (DIR/faults.json)
//   Apply(run)                puts BUILD/sim/bin first on PATH, sets TG_SIM_PROGRAMS, TG_SIM_CALLS,
//                             TG_SIM_PIDS, and makes the run join the service's network namespace
//   Requests(), Calls()       the service's request record and the stand-ins' call record
//   ClearRecords()            empties both records, between runs
//   ServiceLog()              what the service wrote
//
// The service runs in a network namespace of its own (loopback only), and the
// runs given to Apply join it (the test process itself cannot reach it): every port there is free (the port-forwarding
// range 9999..9992 and port 80 included) and nothing collides with other
// tests or programs of the machine. Forwardings the tool leaves behind run in
// the sandbox's PID namespace and end with the run; Outcome::leftovers lists
// anything still alive when the tool ended.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "sandbox.h"
#include "support/temp_folder.h"
#include "scenario/environments.h"

namespace e2e {

inline const fs::path kSimDir = fs::path(TG_BINARY_DIR) / "sim";
inline const fs::path kDemoData = fs::path(TG_SOURCE_DIR) / "sim" / "demo";
// shop-frontend's first suggestion in sim/demo: open, with 3 log rows.
inline const std::string kLoginEvent = "f3a1c9e2-5b7d-4e10-9a3c-1d2e3f4a5b61";

// The namespace the ready-made scenarios use; the containers and pods are
// named in scenario/environments.h.
inline constexpr const char* kSimNamespace = "tarn";

struct SimOptions {
  fs::path data = kDemoData;  // copied; the copy is what the service serves
  int port = 0;               // 0: any; 80 lets a detected Docker address work as it is
};

// One request the service received.
struct SimRequest {
  std::string method, path, query, body;
  std::map<std::string, std::string> headers;  // X-Tenant-Id and Content-Type, when sent
};

class SimEnv {
 public:
  static std::optional<std::string> Unavailable() {
    if (auto why = Sandbox::Unavailable()) return why;
    for (const char* name : {"tarn-gate-sim-service", "tarn-gate-sim-scenario", "bin/kubectl"}) {
      if (::access((kSimDir / name).c_str(), X_OK) != 0) {
        return "the simulated environment is not built (" + (kSimDir / name).string() +
               " is missing): build the target tg_sim first";
      }
    }
    return std::nullopt;
  }

  // The folder goes with the object, also when starting fails.
  explicit SimEnv(SimOptions options = {}) {
    fs::copy(options.data, data_, fs::copy_options::recursive);
    start(options.port);
  }

  ~SimEnv() { stop(); }
  SimEnv(const SimEnv&) = delete;
  SimEnv& operator=(const SimEnv&) = delete;

  int Port() const { return port_; }
  std::string Host() const { return "127.0.0.1:" + std::to_string(port_); }
  const fs::path& Data() const { return data_; }
  const fs::path& Dir() const { return dir_; }

  void UseScenario(const std::string& env, const std::vector<std::string>& more = {}) const {
    std::vector<std::string> args{(kSimDir / "tarn-gate-sim-scenario").string(), "--env", env, "--data",
                                  data_.string(), "--out", programsFile().string()};
    if (env == "k8s") {
      args.push_back("--forward-to");
      args.push_back(Host());
    }
    args.insert(args.end(), more.begin(), more.end());
    fs::path errors = dir_ / "scenario.err";
    int status = runProgram(args, errors);
    if (status != 0) throw std::runtime_error("tarn-gate-sim-scenario failed: " + test_support::ReadFile(errors));
  }

  nlohmann::json Programs() const { return nlohmann::json::parse(test_support::ReadFile(programsFile())); }
  void SetPrograms(const nlohmann::json& programs) const {
    std::ofstream(programsFile(), std::ios::binary | std::ios::trunc) << programs.dump(2);
  }

  void SetFaults(const std::string& json) const {
    std::ofstream(data_ / "faults.json", std::ios::binary | std::ios::trunc) << json;
  }
  void ClearFaults() const {
    std::error_code ignored;
    fs::remove(data_ / "faults.json", ignored);
  }

  void Apply(Run& run) const {
    run.pathFirst.insert(run.pathFirst.begin(), (kSimDir / "bin").string());
    run.env["TG_SIM_PROGRAMS"] = programsFile().string();
    run.env["TG_SIM_CALLS"] = (dir_ / "calls.jsonl").string();
    run.env["TG_SIM_PIDS"] = (dir_ / "pids").string();
    run.netns = "/proc/" + std::to_string(service_) + "/ns/net";
  }

  std::vector<SimRequest> Requests() const {
    std::vector<SimRequest> all;
    for (const auto& j : jsonLines(dir_ / "requests.jsonl")) {
      SimRequest r;
      r.method = j.value("method", "");
      r.path = j.value("path", "");
      r.query = j.value("query", "");
      r.body = j.value("body", "");
      if (j.contains("headers")) r.headers = j["headers"].get<std::map<std::string, std::string>>();
      all.push_back(std::move(r));
    }
    return all;
  }

  std::vector<std::vector<std::string>> Calls() const {
    std::vector<std::vector<std::string>> all;
    for (const auto& j : jsonLines(dir_ / "calls.jsonl")) all.push_back(j.get<std::vector<std::string>>());
    return all;
  }

  void ClearRecords() const {
    for (const char* name : {"requests.jsonl", "calls.jsonl"}) {
      std::ofstream(dir_ / name, std::ios::trunc);
    }
  }

  std::string ServiceLog() const { return test_support::ReadFile(dir_ / "service.log"); }

 private:
  fs::path programsFile() const { return dir_ / "programs.json"; }

  static std::vector<nlohmann::json> jsonLines(const fs::path& path) {
    std::vector<nlohmann::json> all;
    std::istringstream in(test_support::ReadFile(path));
    for (std::string line; std::getline(in, line);) {
      if (!line.empty()) all.push_back(nlohmann::json::parse(line));
    }
    return all;
  }

  static int runProgram(const std::vector<std::string>& args, const fs::path& errors) {
    std::vector<std::string> store = args;
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
      int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd >= 0) ::dup2(fd, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  void start(int port) {
    const std::string portFile = (dir_ / "port").string();
    std::vector<std::string> store{(kSimDir / "tarn-gate-sim-service").string(),
                                   "--data",
                                   data_.string(),
                                   "--port",
                                   std::to_string(port),
                                   "--port-file",
                                   portFile,
                                   "--record",
                                   (dir_ / "requests.jsonl").string()};
    std::vector<char*> argv;
    for (auto& a : store) argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string logPath = (dir_ / "service.log").string();
    service_ = ::fork();
    if (service_ < 0) throw std::runtime_error("fork failed");
    if (service_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGTERM);  // never outlive the tests
      if (::unshare(CLONE_NEWNET) != 0) ::_exit(120);
      int sock = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
      ifreq lo{};
      std::strncpy(lo.ifr_name, "lo", IFNAMSIZ - 1);
      if (sock < 0 || ::ioctl(sock, SIOCGIFFLAGS, &lo) != 0) ::_exit(121);
      lo.ifr_flags = static_cast<short>(lo.ifr_flags | IFF_UP | IFF_RUNNING);
      if (::ioctl(sock, SIOCSIFFLAGS, &lo) != 0) ::_exit(122);
      int log = ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
      if (log < 0 || none < 0) ::_exit(123);
      ::dup2(none, 0);
      ::dup2(log, 1);
      ::dup2(log, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::string text = test_support::ReadFile(portFile);
      if (!text.empty() && text.back() == '\n') {
        port_ = std::stoi(text);
        return;
      }
      int status = 0;
      if (::waitpid(service_, &status, WNOHANG) == service_) {
        service_ = -1;
        throw std::runtime_error("the tuning service stand-in ended (status " + std::to_string(status) +
                                 "): " + ServiceLog());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    stop();
    throw std::runtime_error("the tuning service stand-in did not start: " + ServiceLog());
  }

  void stop() {
    if (service_ <= 0) return;
    ::kill(service_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 250; ++i) {
      if (::waitpid(service_, &status, WNOHANG) == service_) {
        service_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(service_, SIGKILL);
    ::waitpid(service_, &status, 0);
    service_ = -1;
  }

  test_support::TempFolder folder_{"tg-sim"};
  fs::path dir_ = folder_.Path(), data_ = dir_ / "data";
  pid_t service_ = -1;
  int port_ = 0;
};

}  // namespace e2e
