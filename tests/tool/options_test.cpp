/*
 * Checks command-line reading at two levels: ParseFlags hands back an outcome as plain data, and
 * ParseArgs acts on one by printing and, for an ending, leaving the process. Small helpers build
 * the expected Config and whole table rows, which are either runs that go on or runs that end with
 * a status. One loop feeds each row to ParseFlags and compares status, both output texts and, for
 * a run that goes on, the Config as rendered text. The ParseArgs tests then need only a few
 * inputs, one for returning and three for exiting.
 */
#include "tool/options.h"

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "io/terminal.h"
#include "support/recording_output.h"

namespace {

// Written out once by hand so that a change to the text shows up here.
const std::string kUsage =
    "\n"
    "Usage: ./tarn-gate-tuning-tool [optional parameters]\n"
    "\n"
    "Available parameters:\n"
    "  -env {k8s|docker|embedded}\n  \tset the environment type\n  \tdefault is auto-detect the environment\n"
    "  -tuning-host <host[:port]|pod>\n  \tset tuning container host\n"
    "  -namespace <namespace>\n  \tset tarn-gate deployment namespace (k8s only)\n"
    "  -agent <container|pod>\n"
    "  \tset tarn-gate agent container/pod for tarn-gate tuning tool to connect\n"
    "  \tdefault is auto-detect (k8s, docker only)\n"
    "  -port <port>\n"
    "  \tset local port on host to use for port-forwarding to the tuning container\n"
    "  \tdefault is auto-select an available port (k8s only)\n"
    "  -help\n  \tshow this help\n"
    "  -version\n  \tshow version of this tool\n"
    "\n";
const std::string kBanner = "---- Quorvath tarn-gate-config tool version ----\n1.0.0\n";

// The name is repeated exactly as typed. Rows expect this line in the standard output text, ahead
// of the usage or banner if one follows, and not in the error text.
std::string warning(const std::string& env) { return "unkown env type: " + env + ". using auto detect\n"; }

// Renders the parts of all three environments whatever Env says, so a value stored in the wrong
// part makes the comparison fail. The {:?} form quotes and escapes, which keeps an empty field
// visible as "". A Config field left out here would go unchecked.
std::string describe(const model::Config& c) {
  return fmt::format(
      "Env={:?} k8s{{ns={:?} tuning={:?} agent={:?} port={}}} docker{{tuning={:?} agent={:?}}} "
      "embedded{{host={:?}}}",
      c.Env.Value(), c.k8s.Namespace, c.k8s.TuningPodName, c.k8s.AgentPodName, c.k8s.Port, c.docker.TuningIP,
      c.docker.AgentContainer, c.embedded.Host);
}

// The other builders start from this one, so the parts they do not set keep their defaults.
model::Config env(const model::EnvType& e) {
  model::Config c;
  c.Env = e;
  return c;
}
// The values are assigned by position, so they must stay in the member order: namespace, tuning
// pod, agent pod, port.
model::Config k8s(std::string ns, std::string tuning, std::string agent, int64_t port) {
  model::Config c = env(model::kK8s);
  c.k8s = {std::move(ns), std::move(tuning), std::move(agent), port};
  return c;
}
model::Config docker(std::string tuning, std::string agent) {
  model::Config c = env(model::kDocker);
  c.docker = {std::move(tuning), std::move(agent)};
  return c;
}
// There is no agent to pass: the row that gives -agent with the embedded environment expects the
// value to leave no trace.
model::Config embedded(std::string host) {
  model::Config c = env(model::kEmbedded);
  c.embedded.Host = std::move(host);
  return c;
}
// A port other than 0 selects Kubernetes by itself, without -env, so the expected Config carries
// that environment too.
model::Config port(int64_t p) { return k8s("", "", "", p); }

struct Case {
  std::vector<std::string> args;
  model::Config config;  // compared when the run goes on
  // Empty when the run goes on. Otherwise it is the exit status: 0 after help or the version, 2
  // for a malformed command line.
  std::optional<int> status;
  std::string out;
  // Filled only for malformed command lines; an unknown environment is reported through out.
  std::string err;
};

// The error text is fixed as empty, so a run that goes on may say something only on standard
// output.
Case goesOn(std::vector<std::string> args, model::Config config, std::string out = "") {
  return {std::move(args), std::move(config), std::nullopt, std::move(out), ""};
}
// The Config stays at its default because the loop does not compare it once a status is expected.
Case ends(std::vector<std::string> args, int status, std::string out, std::string err = "") {
  return {std::move(args), {}, status, std::move(out), std::move(err)};
}
// The two streams share the work: the reason goes to standard error and the usage to standard
// output. The newline is added here, so rows give the bare message.
Case malformed(std::vector<std::string> args, const std::string& line) {
  return ends(std::move(args), 2, kUsage, line + "\n");
}
// The quoted form is written by hand in each row, so the escaping is checked against fixed text
// and not against a second implementation. The value is a std::string, so it can hold a zero byte;
// the row that ends in one passes the length 7 explicitly to keep it.
Case badPort(const std::string& value, const std::string& quoted, const std::string& reason) {
  return malformed({"-port", value}, "invalid value " + quoted + " for flag -port: " + reason);
}

// Options interact, so many rows combine them. With -env docker, -namespace ns and -tuning-host t,
// the namespace wins over the named environment: the result is Kubernetes, with "t" as the tuning
// pod. Environment names are case-sensitive: "EMBEDDED" draws the warning, falls back to detection
// and loses the tuning host.
TEST(ParseFlags, TurnsTheCommandLineIntoConfigOrAnEnding) {
  // Port values follow prefix notation: 0x1F is 16 + 15 = 31, and 017 is octal, 8 + 7 = 15, which
  // is why 08 is a parse error. An underscore may stand between digits or after the prefix, but
  // not first, last or doubled. The limits are those of int64_t, which reach one further below
  // zero: 9223372036854775808 is out of range, while the same number with a minus sign is
  // accepted.
  const std::vector<Case> cases = {
      // Which part of the Config is filled follows the environment.
      goesOn({}, {}),
      goesOn({"-env", "docker", "-tuning-host", "10.0.0.2:8080", "-agent", "c1"}, docker("10.0.0.2:8080", "c1")),
      goesOn({"-env", "embedded", "-tuning-host", "h:1", "-agent", "dropped"}, embedded("h:1")),
      goesOn({"-env", "k8s"}, env(model::kK8s)),
      goesOn({"-env", "k8s", "-tuning-host", "tp", "-agent", "ap"}, k8s("", "tp", "ap", 0)),
      goesOn({"-tuning-host", "10.0.0.2", "-agent", "a"}, {}),  // detection starts from empty values
      goesOn({"-env", "docker", "-namespace", "ns", "-tuning-host", "t"}, k8s("ns", "t", "", 0)),
      goesOn({"-env", "embedded", "-port", "0", "-tuning-host", "h"}, embedded("h")),  // port 0 forces nothing
      goesOn({"-port", "8080"}, port(8080)),
      goesOn({"-port", "-5"}, port(-5)),  // stored unchanged, not range-checked here
      goesOn({"-env", "EMBEDDED", "-tuning-host", "h"}, {}, warning("EMBEDDED")),
      goesOn({"-env", "Docker", "-namespace", "n"}, k8s("n", "", "", 0), warning("Docker")),
      goesOn({"-env", ""}, {}),
      goesOn({"-env", "-x"}, {}, warning("-x")),  // a text option takes the next word, dash or not

      // Dashes and "=" forms; later occurrences override earlier ones.
      goesOn({"--env=docker", "--agent", "c2"}, docker("", "c2")),
      goesOn({"-env=k8s", "-agent=pod=x", "-namespace="}, k8s("", "", "pod=x", 0)),
      goesOn({"-env", "docker", "-env", "embedded", "-tuning-host", "a", "-tuning-host", "b"}, embedded("b")),
      goesOn({"-port", "5", "-port", "0"}, {}),
      goesOn({"-help", "-help=false"}, {}),
      goesOn({"-version=0", "--help=F"}, {}),

      // Where reading stops; what follows is ignored without a message.
      goesOn({"run", "-env", "docker"}, {}),
      goesOn({"-env", "docker", "run", "-x"}, env(model::kDocker)),
      goesOn({"-env", "docker", "-", "-x"}, env(model::kDocker)),
      goesOn({"-env", "docker", "--", "-x"}, env(model::kDocker)),
      goesOn({"", "-x"}, {}),

      // Integer values of -port.
      goesOn({"-port", "+7"}, port(7)),
      goesOn({"-port", "0x1F"}, port(31)),
      goesOn({"-port", "0X1f"}, port(31)),
      goesOn({"-port", "-0x10"}, port(-16)),
      goesOn({"-port", "0o17"}, port(15)),
      goesOn({"-port", "0O17"}, port(15)),
      goesOn({"-port", "017"}, port(15)),
      goesOn({"-port", "0b101"}, port(5)),
      goesOn({"-port", "0B11"}, port(3)),
      goesOn({"-port", "1_000"}, port(1000)),
      goesOn({"-port", "0x_1f"}, port(31)),
      goesOn({"-port", "0_7"}, port(7)),
      goesOn({"-port=9223372036854775807"}, port(INT64_MAX)),
      goesOn({"-port", "-9223372036854775808"}, port(INT64_MIN)),
      goesOn({"-port", "0x7fff_ffff_ffff_ffff"}, port(INT64_MAX)),
      goesOn({"-port", "00"}, {}),

      badPort("abc", "\"abc\"", "parse error"),
      badPort("", "\"\"", "parse error"),
      badPort("-", "\"-\"", "parse error"),
      badPort("+-1", "\"+-1\"", "parse error"),
      badPort("1.5", "\"1.5\"", "parse error"),
      badPort(" 1", "\" 1\"", "parse error"),
      badPort("08", "\"08\"", "parse error"),
      badPort("0x", "\"0x\"", "parse error"),
      badPort("0b2", "\"0b2\"", "parse error"),
      badPort("0xg", "\"0xg\"", "parse error"),
      badPort("_1", "\"_1\"", "parse error"),
      badPort("1_", "\"1_\"", "parse error"),
      badPort("1__0", "\"1__0\"", "parse error"),
      badPort("0_x1", "\"0_x1\"", "parse error"),
      badPort("9223372036854775808", "\"9223372036854775808\"", "value out of range"),
      badPort("-9223372036854775809", "\"-9223372036854775809\"", "value out of range"),
      badPort("18446744073709551616", "\"18446744073709551616\"", "value out of range"),
      badPort("0x1_0000_0000_0000_0000", "\"0x1_0000_0000_0000_0000\"", "value out of range"),
      // The overflow is noticed before the stray letter.
      badPort("99999999999999999999x", "\"99999999999999999999x\"", "value out of range"),
      badPort("9x", "\"9x\"", "parse error"),
      // Special characters are escaped in the quoted value.
      badPort("a\"b\\c\n\t\r\a\b\f\v", "\"a\\\"b\\\\c\\n\\t\\r\\a\\b\\f\\v\"", "parse error"),
      badPort(std::string("\x01\x7f\xff\xe2\x82 \0", 7), "\"\\x01\\x7f\\xff\\xe2\\x82 \\x00\"", "parse error"),
      badPort("é€😀", "\"é€😀\"", "parse error"),
      badPort("\xc2\x85\xc2\xa0\xe2\x80\xa8\xef\xbb\xbf\xf3\xa0\x80\x81", "\"\\u0085\\u00a0\\u2028\\ufeff\\U000e0001\"",
              "parse error"),
      badPort("\xed\xa0\x80\xc0\xaf", "\"\\xed\\xa0\\x80\\xc0\\xaf\"", "parse error"),  // surrogate, overlong

      // Help and version act after the environment is settled.
      ends({"-help"}, 0, kUsage),
      ends({"--help", "-env", "docker"}, 0, kUsage),
      ends({"-help=T"}, 0, kUsage),
      ends({"-version"}, 0, kBanner),
      ends({"-version", "-help"}, 0, kBanner),
      ends({"-help", "-version=true"}, 0, kBanner),
      ends({"-help", "-env", "bogus"}, 0, warning("bogus") + kUsage),
      ends({"-env", "K8S", "-version=1"}, 0, warning("K8S") + kBanner),
      // -h is no option but asks for help at once, before the rest is read.
      ends({"-h"}, 0, kUsage),
      ends({"--h"}, 0, kUsage),
      ends({"-h=0"}, 0, kUsage),
      ends({"-env", "bogus", "-h"}, 0, kUsage),
      ends({"-h", "-x"}, 0, kUsage),

      // Malformed command lines.
      malformed({"-x"}, "flag provided but not defined: -x"),
      malformed({"-x", "-h"}, "flag provided but not defined: -x"),
      malformed({"-ENV", "k8s"}, "flag provided but not defined: -ENV"),
      malformed({"-env", "k8s", "--nope=1"}, "flag provided but not defined: -nope"),
      malformed({"-help", "-x"}, "flag provided but not defined: -x"),
      malformed({"-env"}, "flag needs an argument: -env"),
      malformed({"-env", "k8s", "--port"}, "flag needs an argument: -port"),
      malformed({"-help=yes"}, "invalid boolean value \"yes\" for -help: parse error"),
      malformed({"-version="}, "invalid boolean value \"\" for -version: parse error"),
      malformed({"-help=tRuE"}, "invalid boolean value \"tRuE\" for -help: parse error"),
      malformed({"---x"}, "bad flag syntax: ---x"),
      malformed({"-=x"}, "bad flag syntax: -=x"),
      malformed({"--=x"}, "bad flag syntax: --=x"),
      malformed({"-env", "k8s", "---"}, "bad flag syntax: ---"),
  };

  for (const Case& c : cases) {
    // Names the command line in a failure message, since all rows share the same assertions.
    SCOPED_TRACE(fmt::format("args: {}", c.args));
    tool::ParseOutcome got = tool::ParseFlags(c.args);
    // Both sides are optional, so a run that ends when it should go on fails here, as does the
    // reverse.
    EXPECT_EQ(got.exitStatus, c.status);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    // After an ending no Config is used, so what parsing had filled in by then is left open.
    if (!c.status) {
      EXPECT_EQ(describe(got.config), describe(c.config));
    }
  }
}

// Compares the two texts by themselves, so that a wording change shows here directly and not only
// through the many rows that contain them.
TEST(ParseFlags, UsageAndBannerAreExact) {
  EXPECT_EQ(tool::UsageText(), kUsage);
  EXPECT_EQ(tool::VersionBanner(), kBanner);
}

// "Embedded" is not recognised because of its capital letter, so the warning is printed; port 7
// then selects Kubernetes. Getting a Config back at all shows that the process was not ended.
TEST(ParseArgs, PrintsWhatParsingSaysAndGoesOn) {
  RecordingOutput out;
  model::State state;
  state.Out = &out;
  std::vector<std::string> args = {"-env", "Embedded", "-port", "7"};
  model::Config config = tool::ParseArgs(state, args);
  EXPECT_EQ(out.out, warning("Embedded"));
  EXPECT_EQ(out.err, "");
  EXPECT_EQ(describe(config), describe(port(7)));
}

// EXPECT_EXIT runs the call in a child process and matches its pattern against standard error
// only. The usage and banner go to standard output, so their text is left to the table above.
TEST(ParseArgsDeathTest, EndsTheProcessWithTheStatus) {
  io::Terminal terminal;  // the death test reads the real standard error
  model::State state;
  state.Out = &terminal;
  std::vector<std::string> bad = {"-x"};
  // The anchors demand that the complaint is all there is on standard error; usage text printed
  // there would fail the match.
  EXPECT_EXIT(tool::ParseArgs(state, bad), testing::ExitedWithCode(2), "^flag provided but not defined: -x\n$");
  std::vector<std::string> help = {"-h"};
  // An empty match: asking for help is no error and leaves standard error untouched.
  EXPECT_EXIT(tool::ParseArgs(state, help), testing::ExitedWithCode(0), "^$");
  std::vector<std::string> version = {"-version"};
  EXPECT_EXIT(tool::ParseArgs(state, version), testing::ExitedWithCode(0), "^$");
}

}  // namespace
