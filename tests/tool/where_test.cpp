// The start-up line at a terminal: environment, agent, tuning service (with
// the forwarded local port in Kubernetes), assets and log file.
#include "tool/where.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_output.h"
#include "support/refusing_port.h"
#include "tuning/service_client.h"

namespace {

// Gives WhereLine its inputs directly, so each form of the line can be checked without a
// connection or an open log.
TEST(WhereLine, NamesEnvironmentAgentServiceAssetsAndLog) {
  model::Config k8s;
  k8s.Env = model::kK8s;
  k8s.k8s.AgentPodName = "agent-6d5f";
  k8s.k8s.Namespace = "tarn";
  k8s.k8s.TuningPodName = "tuning-7c9d";
  k8s.k8s.Port = 9999;
  model::Config docker;
  docker.Env = model::kDocker;
  docker.docker.AgentContainer = "3f9a1c2b7d4e";
  model::Config embedded;
  embedded.Env = model::kEmbedded;
  // A container name with a terminal escape sequence in it, one that would set the window title if
  // printed raw. The expected line shows its control bytes as visible \x1b and \x07.
  model::Config hostile = docker;
  hostile.docker.AgentContainer = "evil\x1b]0;owned\x07";

  struct Case {
    const char* name;
    // A reference to one of the Configs above, which must therefore outlive the table.
    const model::Config& config;
    // Together with problem this gives four outcomes: both empty is "not reached yet", an address
    // alone is a service in reach, both set is an address that fails, and a problem alone is a
    // failure before there was any address.
    std::string address;
    std::string problem;
    size_t assets;
    // Empty stands for a log that is not open, and the line says so.
    std::string log;
    std::string want;
  };
  // The asset counts cover the plural: 0 and 154 take "assets", 1 takes "asset". In Kubernetes the
  // pod name and "(forwarded)" appear only when there is an address. The problem text is escaped
  // like the names, as the last row shows.
  const std::vector<Case> cases = {
      {"kubernetes", k8s, "localhost:9999", "", 154, "/var/log/vesk_agent/tarn-gate-tool.log",
       "Kubernetes: agent pod agent-6d5f in namespace tarn; tuning service pod tuning-7c9d on localhost:9999 "
       "(forwarded); 154 assets; log /var/log/vesk_agent/tarn-gate-tool.log"},
      {"docker", docker, "172.17.0.3:80", "", 1, "/work/tarn-gate-tool.log",
       "Docker: agent container 3f9a1c2b7d4e; tuning service 172.17.0.3:80; 1 asset; log /work/tarn-gate-tool.log"},
      {"embedded", embedded, "127.0.0.1:8080", "", 0, "/var/log/vesk_agent/tarn-gate-tool.log",
       "Embedded: agent on this host; tuning service 127.0.0.1:8080; 0 assets; "
       "log /var/log/vesk_agent/tarn-gate-tool.log"},
      {"service not reached", k8s, "", "", 2, "",
       "Kubernetes: agent pod agent-6d5f in namespace tarn; tuning service not reached yet; 2 assets; log not open"},
      {"outside values are made safe", hostile, "h:1", "", 1, "l",
       "Docker: agent container evil\\x1b]0;owned\\x07; tuning service h:1; 1 asset; log l"},
      {"nothing listens at the address", embedded, "127.0.0.1:9", "connection refused", 4, "l",
       "Embedded: agent on this host; tuning service 127.0.0.1:9 cannot be reached: connection refused; 4 assets; "
       "log l"},
      {"forwarded, but nothing behind it", k8s, "localhost:9999", "connection reset by peer", 1, "l",
       "Kubernetes: agent pod agent-6d5f in namespace tarn; tuning service pod tuning-7c9d on localhost:9999 "
       "(forwarded) cannot be reached: connection reset by peer; 1 asset; log l"},
      {"no forwarding", k8s, "", "cannot find free port to use in given range\x1b[2J", 1, "l",
       "Kubernetes: agent pod agent-6d5f in namespace tarn; tuning service cannot be reached: cannot find free port "
       "to use in given range\\x1b[2J; 1 asset; log l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tool::WhereLine(c.config, tool::TuningReach{c.address, c.problem}, c.assets, c.log), c.want);
  }
}

// The line depends on standard error being a terminal, not standard output: with only outTerminal
// set nothing may be written. The same recorder serves both halves, which works because the first
// must leave it empty.
TEST(SayWhere, NothingWhenStandardErrorIsNotATerminal) {
  RecordingOutput out;
  out.outTerminal = true;
  model::State state;
  model::Config config;
  config.Env = model::kEmbedded;
  tool::SayWhere(state, config, out);
  EXPECT_TRUE(out.events.empty());

  out.errTerminal = true;
  tool::SayWhere(state, config, out);
  // Stops at "log " because the log's path is not fixed by this test.
  EXPECT_TRUE(out.err.starts_with("Embedded: agent on this host; tuning service not reached yet; 0 assets; log "))
      << out.err;
  EXPECT_TRUE(out.err.ends_with("\n"));
  // The first newline is also the last character, so the text is exactly one line.
  EXPECT_EQ(out.err.find('\n'), out.err.size() - 1);  // one line
}

// A connection whose set-up fails, as a forwarding can.
class UnreadyConnection final : public model::TuningSvcConn {
 public:
  // The inner error has two lines. SayWhere is expected to keep the added context and the first
  // line, "exit status 1", and to drop the kubectl line.
  errors::Status Init() override {
    return errors::Fail(errors::Wrap(errors::Error::Foreign("exit status 1\nkubectl: pods not found"),
                                     "cannot start port forwarding"));
  }
  bool IsConnected() override { return false; }
  // Has its own message, so that the expected text can only have come from Init.
  errors::Result<std::string> SendRequest(std::string_view, std::string_view) override {
    return errors::Fail(errors::New("not connected"));
  }
};

// Goes through real connection objects, unlike the table for WhereLine: one client is pointed at a
// port that refuses, the other connection fails while being set up.
TEST(SayWhere, SaysWhyTheServiceCannotBeReached) {
  model::Config config;
  config.Env = model::kEmbedded;
  test_support::RefusingPort closed;
  struct Case {
    const char* name;
    // Makes Case movable but not copyable, so the rows sit in a plain array and the loop takes
    // them by non-const reference to move each connection into its State.
    std::unique_ptr<model::TuningSvcConn> connection;
    std::string want;
  };
  Case cases[] = {
      {"nothing listens", tuning::NewServiceClient(closed.Host()),
       "tuning service " + closed.Host() + " cannot be reached: connection refused; 0 assets"},
      {"the set-up fails: its first line", std::make_unique<UnreadyConnection>(),
       "tuning service cannot be reached: cannot start port forwarding: exit status 1; 0 assets"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingOutput out;
    out.errTerminal = true;
    model::State state;
    state.TuningCon = std::move(c.connection);
    tool::SayWhere(state, config, out);
    EXPECT_NE(out.err.find("Embedded: agent on this host; " + c.want + "; log "), std::string::npos) << out.err;
    // Still one line, although the failing set-up reports two.
    EXPECT_EQ(out.err.find('\n'), out.err.size() - 1);
  }
}

}  // namespace
