/*
 * Checks how the address of the tuning container is found: a configured host is taken as it is,
 * otherwise one docker command searches for the container and a second one inspects it. A scripted
 * shell answers both and records the command lines, so the tests can check what was run as well as
 * the result. They cover the keeping of a found address, a new try after a failure, the choice
 * among several addresses, the error texts and the quoting of the search result.
 */
#include "tuning/container_address.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/shell_fake.h"
#include "support/shell_results.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test_support::Failed;
using test_support::FakeShell;
using test_support::Ok;

// Must equal the real command character for character: DockerHost recognises the search by
// comparing with it and gives the inspect answer to anything else.
constexpr const char* kPs = "docker ps | grep lumeweave-tuning | awk '{print $1}'";
// Ends in a space because the container word is appended to it. The template prints one line for
// each network, so a network without an address gives a blank line.
constexpr const char* kInspect =
    "docker inspect --format='{{range .NetworkSettings.Networks}}{{println .IPAddress}}{{end}}' ";

// A docker host whose container search and inspect answer as scripted.
struct DockerHost {
  // Read anew at each command, so a test may change an answer between two calls.
  ports::ShellResult ps;
  ports::ShellResult inspect;
  FakeShell io{Ok("")};
  // The handler keeps a pointer to this object, so a DockerHost must stay where it was built; a
  // copy's handler would still read the answers of the original.
  DockerHost(ports::ShellResult p, ports::ShellResult i) : ps(std::move(p)), inspect(std::move(i)) {
    io.onShell = [this](const std::string& command) { return command == kPs ? ps : inspect; };
  }
};

// The host is kept unchanged, with or without a port, and is usable even before Find is called.
TEST(ContainerAddress, AGivenHostIsUsedWithoutAnyCommand) {
  for (const char* given : {"10.1.2.3", "10.1.2.3:8080"}) {
    FakeShell io{Ok("")};
    auto source = tuning::NewContainerAddress({.TuningIP = given, .AgentContainer = ""}, io);
    EXPECT_TRUE(source->Usable());
    ASSERT_TRUE(source->Find());
    EXPECT_EQ(source->Address(), given);
    EXPECT_THAT(io.commands, IsEmpty());
  }
}

TEST(ContainerAddress, DetectsTheAddressOnceAndKeepsIt) {
  DockerHost docker(Ok("abc123\n"), Ok("172.17.0.2\n"));
  auto source = tuning::NewContainerAddress({}, docker.io);
  EXPECT_FALSE(source->Usable());
  ASSERT_TRUE(source->Find());
  EXPECT_EQ(source->Address(), "172.17.0.2");
  EXPECT_THAT(docker.io.commands, ElementsAre(kPs, std::string(kInspect) + "'abc123'"));

  EXPECT_TRUE(source->Usable());
  ASSERT_TRUE(source->Find());
  // Still the two commands of the first Find, so the second one used the kept address.
  EXPECT_EQ(docker.io.commands.size(), 2u);
}

// Inspect succeeds here but prints only blank lines, which counts as a failure and must not be
// kept as an address.
TEST(ContainerAddress, AFailedDetectionLeavesTheHostEmptyAndIsTriedAgain) {
  DockerHost docker(Ok("abc123\n"), Ok("\n\n"));
  auto source = tuning::NewContainerAddress({}, docker.io);
  ASSERT_FALSE(source->Find());
  EXPECT_EQ(source->Address(), "");
  EXPECT_FALSE(source->Usable());

  docker.inspect = Ok("10.0.0.9\n");
  ASSERT_TRUE(source->Find());
  EXPECT_EQ(source->Address(), "10.0.0.9");
  // Two commands for each attempt: the retry searches for the container again and does not reuse
  // the earlier id.
  EXPECT_EQ(docker.io.commands.size(), 4u);
}

TEST(DetectTuningContainerIP, TakesTheFirstAddressAfterTrimming) {
  struct Case {
    const char* inspectOut;
    const char* address;
  };
  for (const Case& c : {Case{"172.17.0.2\n", "172.17.0.2"}, Case{"172.17.0.2\n10.0.0.5\n", "172.17.0.2"},
                        Case{"\n10.0.0.5\n", "10.0.0.5"}, Case{"  10.0.0.5", "10.0.0.5"}}) {
    DockerHost docker(Ok("abc123\n"), Ok(c.inspectOut));
    auto got = tuning::ContainerAddress({}, docker.io).DetectTuningContainerIP();
    ASSERT_TRUE(got) << c.inspectOut;
    EXPECT_EQ(*got, c.address);
  }
}

TEST(DetectTuningContainerIP, ReportsEachFailingStep) {
  struct Case {
    const char* name;
    ports::ShellResult ps;
    ports::ShellResult inspect;
    std::string error;
  };
  // An empty search result does not stop the detection: inspect still runs and its complaint
  // becomes the error. In the first row inspect would answer "unused", so going on after a failed
  // search would not give the expected error.
  const Case cases[] = {
      {"search fails", Failed("Cannot connect to the Docker daemon"), Ok("unused"),
       "failed to get running tuning service. stderr: Cannot connect to the Docker daemon: exit status 1"},
      {"no container", Ok(""), Failed("\"docker inspect\" requires at least 1 argument.\n"),
       "failed to inspect container . stderr: \"docker inspect\" requires at least 1 argument.: exit status 1"},
      {"inspect fails", Ok("abc123\n"), Failed("Error: No such object: abc123\n"),
       "failed to inspect container abc123. stderr: Error: No such object: abc123: exit status 1"},
      {"no address", Ok("abc123\n"), Ok("\n\n"), "failed to find contaier abc123 ip address from: "},
      // What docker prints is quoted on one line, its control bytes visible.
      {"hostile complaint", Ok("abc123\n"), Failed("no\nERROR: forged \x1b]0;x\x07\n"),
       "failed to inspect container abc123. stderr: no\\nERROR: forged \\x1b]0;x\\x07: exit status 1"},
  };
  for (const auto& c : cases) {
    DockerHost docker(c.ps, c.inspect);
    auto got = tuning::ContainerAddress({}, docker.io).DetectTuningContainerIP();
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().Plain(), c.error) << c.name;
  }
}

TEST(DetectTuningContainerIP, TheContainerListGoesToDockerAsOneWord) {
  struct Case {
    const char* psOut;
    std::string word;
    std::string shown;  // in the error
  };
  // The trimmed search output becomes one single-quoted word, so the shell does not act on ";" or
  // "$(id)" in it, and two ids stay together with their newline. A quote inside closes the word,
  // adds an escaped quote and opens it again: it's becomes 'it'\''s'. Empty output adds no word at
  // all, not even ''.
  for (const Case& c : {Case{"", "", ""}, Case{"id1\nid2\n", "'id1\nid2'", "id1\\nid2"},
                        Case{"x; touch /tmp/pwned\n", "'x; touch /tmp/pwned'", "x; touch /tmp/pwned"},
                        Case{"$(id)\n", "'$(id)'", "$(id)"}, Case{"it's\r\n", "'it'\\''s'", "it's"}}) {
    // Inspect fails in each row, so that the container text can also be checked as the error shows
    // it: unquoted, with a newline written as \n.
    DockerHost docker(Ok(c.psOut), Failed("no such object"));
    auto got = tuning::ContainerAddress({}, docker.io).DetectTuningContainerIP();
    ASSERT_FALSE(got);
    ASSERT_EQ(docker.io.commands.size(), 2u);
    EXPECT_EQ(docker.io.commands[1], kInspect + c.word) << c.psOut;
    EXPECT_EQ(got.error().Plain(),
              "failed to inspect container " + c.shown + ". stderr: no such object: exit status 1");
  }
}

}  // namespace
