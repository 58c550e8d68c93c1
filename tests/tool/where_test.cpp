// The start-up line at a terminal: environment, agent, tuning service (with
// the forwarded local port in Kubernetes), assets and log file.
#include "tool/where.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/recording_output.h"

namespace {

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
  model::Config hostile = docker;
  hostile.docker.AgentContainer = "evil\x1b]0;owned\x07";

  struct Case {
    const char* name;
    const model::Config& config;
    std::string address;
    size_t assets;
    std::string log;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"kubernetes", k8s, "localhost:9999", 154, "/var/log/vesk_agent/tarn-gate-tool.log",
       "Kubernetes: agent pod agent-6d5f in namespace tarn; tuning service pod tuning-7c9d on localhost:9999 "
       "(forwarded); 154 assets; log /var/log/vesk_agent/tarn-gate-tool.log"},
      {"docker", docker, "172.17.0.3:80", 1, "/work/tarn-gate-tool.log",
       "Docker: agent container 3f9a1c2b7d4e; tuning service 172.17.0.3:80; 1 asset; log /work/tarn-gate-tool.log"},
      {"embedded", embedded, "127.0.0.1:8080", 0, "/var/log/vesk_agent/tarn-gate-tool.log",
       "Embedded: agent on this host; tuning service 127.0.0.1:8080; 0 assets; "
       "log /var/log/vesk_agent/tarn-gate-tool.log"},
      {"service not reached", k8s, "", 2, "",
       "Kubernetes: agent pod agent-6d5f in namespace tarn; tuning service not reached yet; 2 assets; log not open"},
      {"outside values are made safe", hostile, "h:1", 1, "l",
       "Docker: agent container evil\\x1b]0;owned\\x07; tuning service h:1; 1 asset; log l"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tool::WhereLine(c.config, tool::TuningReach{c.address}, c.assets, c.log), c.want);
  }
}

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
  EXPECT_TRUE(out.err.starts_with("Embedded: agent on this host; tuning service not reached yet; 0 assets; log "))
      << out.err;
  EXPECT_TRUE(out.err.ends_with("\n"));
  EXPECT_EQ(out.err.find('\n'), out.err.size() - 1);  // one line
}

}  // namespace
