#include "tool/options.h"

#include <fmt/format.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <variant>

#include "logs/log.h"
#include "model/env_type.h"

namespace tool {
namespace {

// What the options hold once the command line is read.
struct Values {
  std::string env;
  std::string tuningHost;
  std::string ns;
  std::string agent;
  int64_t port = 0;
  bool help = false;
  bool version = false;
};

using Target = std::variant<std::string Values::*, int64_t Values::*, bool Values::*>;

// The descriptions travel with the options although nothing prints them: the
// usage text below replaces the listing they would make.
struct OptionDef {
  std::string_view name;
  Target target;
  std::string_view description;
};

const OptionDef kOptions[] = {
    {"tuning-host", &Values::tuningHost, "set tuning container host `<host[:port]|pod>`"},
    {"env", &Values::env, "set env `{k8s|docker|embedded}`. default auto detect"},
    {"namespace", &Values::ns, "set tarn-gate deployment namespace"},
    {"agent", &Values::agent, "set tarn-gate agent `[<container>|<pod>]` for tarn-gate"},
    {"port", &Values::port,
     "set local port on host to use for port-forwarding to the tuning container.\n"
     "default is auto-select an available port (k8s only)"},
    {"help", &Values::help, "show this help"},
    {"version", &Values::version, "show version of this tool"},
};

const OptionDef* findOption(std::string_view name) {
  for (const OptionDef& o : kOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// ---- quoting of values in messages ----

constexpr char kHex[] = "0123456789abcdef";

// Length of the well-formed UTF-8 sequence at the start of s (1 to 4) and its
// code point, or 0 when the first byte starts none.
size_t decodeRune(std::string_view s, char32_t& rune) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  unsigned char c = b(0);
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    rune = (char32_t(c & 0x1F) << 6) | (b(1) & 0x3F);
    return 2;
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    rune = (char32_t(c & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    if (rune < 0x800 || (rune >= 0xD800 && rune <= 0xDFFF)) return 0;
    return 3;
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    rune = (char32_t(c & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
    if (rune < 0x10000 || rune > 0x10FFFF) return 0;
    return 4;
  }
  return 0;
}

// Characters beyond ASCII that are shown escaped: controls, spaces other than
// the blank, line and paragraph separators, invisible format characters and
// private-use characters.
bool unprintable(char32_t r) {
  static constexpr char32_t kRanges[][2] = {
      {0x80, 0xA0},       {0xAD, 0xAD},        {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
      {0x70F, 0x70F},     {0x1680, 0x1680},    {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
      {0x205F, 0x206F},   {0x3000, 0x3000},    {0xE000, 0xF8FF},   {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},
      {0xFFF9, 0xFFFB},   {0xFFFE, 0xFFFF},    {0x110BD, 0x110BD}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F}, {0xF0000, 0x10FFFF},
  };
  for (const auto& [lo, hi] : kRanges) {
    if (r >= lo && r <= hi) return true;
  }
  return (r & 0xFFFE) == 0xFFFE;  // the two non-characters at the end of every plane
}

std::string quote(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      switch (c) {
        case '"': out += "\\\""; continue;
        case '\\': out += "\\\\"; continue;
        case '\a': out += "\\a"; continue;
        case '\b': out += "\\b"; continue;
        case '\f': out += "\\f"; continue;
        case '\n': out += "\\n"; continue;
        case '\r': out += "\\r"; continue;
        case '\t': out += "\\t"; continue;
        case '\v': out += "\\v"; continue;
        default: break;
      }
      if (c >= 0x20 && c < 0x7F) {
        out += static_cast<char>(c);
      } else {
        out += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      }
      continue;
    }
    char32_t r = 0;
    size_t n = decodeRune(s.substr(i), r);
    if (n == 0) {
      out += {'\\', 'x', kHex[c >> 4], kHex[c & 0xF]};
      ++i;
      continue;
    }
    if (!unprintable(r)) {
      out += s.substr(i, n);
    } else {
      int digits = r < 0x10000 ? 4 : 8;
      out += r < 0x10000 ? "\\u" : "\\U";
      for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kHex[(r >> shift) & 0xF];
    }
    i += n;
  }
  out += '"';
  return out;
}

// ---- integer values ----

enum class NumFault { none, parse, range };

char lower(unsigned char c) { return static_cast<char>(c | ('x' - 'X')); }

// Underscores may only stand between digits, or between a base prefix and a
// digit.
bool underscoresWellPlaced(std::string_view s) {
  char saw = '^';  // ^ start, 0 digit or prefix, _ underscore, ! anything else
  size_t i = 0;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.remove_prefix(1);
  bool hex = false;
  if (s.size() >= 2 && s[0] == '0' && (lower(s[1]) == 'b' || lower(s[1]) == 'o' || lower(s[1]) == 'x')) {
    i = 2;
    saw = '0';
    hex = lower(s[1]) == 'x';
  }
  for (; i < s.size(); ++i) {
    char c = s[i];
    if ((c >= '0' && c <= '9') || (hex && lower(c) >= 'a' && lower(c) <= 'f')) {
      saw = '0';
      continue;
    }
    if (c == '_') {
      if (saw != '0') return false;
      saw = '_';
      continue;
    }
    if (saw == '_') return false;
    saw = '!';
  }
  return saw != '_';
}

// The magnitude, with the base taken from the prefix. An overflow is reported
// as soon as it happens, even if a later character is not a digit.
NumFault readMagnitude(std::string_view s, uint64_t& out) {
  if (s.empty()) return NumFault::parse;
  const std::string_view whole = s;
  unsigned base = 10;
  if (s[0] == '0') {
    char prefix = s.size() >= 3 ? lower(s[1]) : '\0';
    base = prefix == 'b' ? 2 : prefix == 'x' ? 16 : 8;
    s.remove_prefix(prefix == 'b' || prefix == 'o' || prefix == 'x' ? 2 : 1);
  }
  const uint64_t cutoff = std::numeric_limits<uint64_t>::max() / base + 1;
  bool underscores = false;
  uint64_t n = 0;
  for (char ch : s) {
    unsigned char c = static_cast<unsigned char>(ch);
    unsigned digit = 0;
    if (c == '_') {
      underscores = true;
      continue;
    }
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (lower(c) >= 'a' && lower(c) <= 'z') {
      digit = static_cast<unsigned char>(lower(c)) - 'a' + 10;
    } else {
      return NumFault::parse;
    }
    if (digit >= base) return NumFault::parse;
    if (n >= cutoff) return NumFault::range;
    n *= base;
    uint64_t next = n + digit;
    if (next < n) return NumFault::range;
    n = next;
  }
  if (underscores && !underscoresWellPlaced(whole)) return NumFault::parse;
  out = n;
  return NumFault::none;
}

NumFault readInt64(std::string_view s, int64_t& out) {
  if (s.empty()) return NumFault::parse;
  bool negative = false;
  if (s[0] == '+' || s[0] == '-') {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  uint64_t magnitude = 0;
  if (NumFault f = readMagnitude(s, magnitude); f != NumFault::none) return f;
  constexpr uint64_t kLimit = uint64_t{1} << 63;
  if (negative ? magnitude > kLimit : magnitude >= kLimit) return NumFault::range;
  out = static_cast<int64_t>(negative ? uint64_t{0} - magnitude : magnitude);
  return NumFault::none;
}

// The truth values a switch accepts after "=".
std::optional<bool> readBool(std::string_view s) {
  for (std::string_view t : {"1", "t", "T", "TRUE", "true", "True"}) {
    if (s == t) return true;
  }
  for (std::string_view f : {"0", "f", "F", "FALSE", "false", "False"}) {
    if (s == f) return false;
  }
  return std::nullopt;
}

// ---- reading the command line ----

enum class Ending { done, help, malformed };

struct Reading {
  Values values;
  Ending ending = Ending::done;
  std::string message;  // the line for standard error when malformed
};

Reading malformed(std::string message) {
  Reading r;
  r.ending = Ending::malformed;
  r.message = std::move(message);
  return r;
}

// Options start with one or two dashes and stop at the first other word, at a
// lone "-", or after "--". A later option overrides an earlier one.
Reading readOptions(std::span<const std::string> args) {
  Reading r;
  size_t i = 0;
  while (i < args.size()) {
    const std::string& arg = args[i];
    if (arg.size() < 2 || arg[0] != '-') break;
    size_t dashes = 1;
    if (arg[1] == '-') {
      dashes = 2;
      if (arg.size() == 2) break;  // "--" ends the options and is used up
    }
    std::string_view name = std::string_view(arg).substr(dashes);
    if (name.empty() || name[0] == '-' || name[0] == '=') return malformed(fmt::format("bad flag syntax: {}", arg));
    ++i;

    std::optional<std::string_view> value;
    if (size_t eq = name.find('=', 1); eq != std::string_view::npos) {
      value = name.substr(eq + 1);
      name = name.substr(0, eq);
    }

    const OptionDef* option = findOption(name);
    if (option == nullptr) {
      if (name == "h") {  // not an option, but clearly a request for help
        r.ending = Ending::help;
        return r;
      }
      return malformed(fmt::format("flag provided but not defined: -{}", name));
    }

    if (auto* sw = std::get_if<bool Values::*>(&option->target)) {
      if (!value) {
        r.values.*(*sw) = true;
        continue;
      }
      std::optional<bool> truth = readBool(*value);
      if (!truth) return malformed(fmt::format("invalid boolean value {} for -{}: parse error", quote(*value), name));
      r.values.*(*sw) = *truth;
      continue;
    }

    if (!value && i < args.size()) value = args[i++];
    if (!value) return malformed(fmt::format("flag needs an argument: -{}", name));

    if (auto* text = std::get_if<std::string Values::*>(&option->target)) {
      r.values.*(*text) = std::string(*value);
      continue;
    }
    int64_t number = 0;
    if (NumFault f = readInt64(*value, number); f != NumFault::none) {
      return malformed(fmt::format("invalid value {} for flag -{}: {}", quote(*value), name,
                                   f == NumFault::range ? "value out of range" : "parse error"));
    }
    r.values.*std::get<int64_t Values::*>(option->target) = number;
  }
  return r;
}

}  // namespace

std::string UsageText() {
  return "\n"
         "Usage: ./tarn-gate-tuning-tool [optional parameters]\n"
         "\n"
         "Available parameters:\n"
         "  -env {k8s|docker|embedded}\n"
         "  \tset the environment type\n"
         "  \tdefault is auto-detect the environment\n"
         "  -tuning-host <host[:port]|pod>\n"
         "  \tset tuning container host\n"
         "  -namespace <namespace>\n"
         "  \tset tarn-gate deployment namespace (k8s only)\n"
         "  -agent <container|pod>\n"
         "  \tset tarn-gate agent container/pod for tarn-gate tuning tool to connect\n"
         "  \tdefault is auto-detect (k8s, docker only)\n"
         "  -port <port>\n"
         "  \tset local port on host to use for port-forwarding to the tuning container\n"
         "  \tdefault is auto-select an available port (k8s only)\n"
         "  -help\n"
         "  \tshow this help\n"
         "  -version\n"
         "  \tshow version of this tool\n"
         "\n";
}

std::string VersionBanner() {
  return fmt::format("---- Quorvath tarn-gate-config tool version ----\n{}\n", logs::BuildVersion);
}

ParseOutcome parseFlags(std::span<const std::string> args) {
  ParseOutcome outcome;
  outcome.config = model::NewConfig();

  Reading reading = readOptions(args);
  if (reading.ending == Ending::help) {
    outcome.out = UsageText();
    outcome.exitStatus = 0;
    return outcome;
  }
  if (reading.ending == Ending::malformed) {
    outcome.err = reading.message + "\n";
    outcome.out = UsageText();
    outcome.exitStatus = 2;
    return outcome;
  }

  const Values& v = reading.values;
  model::Config& config = outcome.config;
  if (!v.env.empty()) {
    if (auto warning = model::EnvTypeWarning(v.env)) {
      outcome.out += *warning;  // an unknown kind means: detect it
    } else {
      config.Env = model::EnvType(v.env);
    }
  }
  // A namespace or a forwarding port only make sense in Kubernetes.
  if (!v.ns.empty() || v.port != 0) config.Env = model::kK8s;

  // Only the part of the environment in use is filled; under detection the
  // detected environment starts from empty values.
  if (config.Env == model::kK8s) {
    config.k8s.Namespace = v.ns;
    config.k8s.TuningPodName = v.tuningHost;
    config.k8s.AgentPodName = v.agent;
    config.k8s.Port = v.port;
  } else if (config.Env == model::kDocker) {
    config.docker.TuningIP = v.tuningHost;
    config.docker.AgentContainer = v.agent;
  } else if (config.Env == model::kEmbedded) {
    config.embedded.Host = v.tuningHost;
  }

  if (v.version) {
    outcome.out += VersionBanner();
    outcome.exitStatus = 0;
  } else if (v.help) {
    outcome.out += UsageText();
    outcome.exitStatus = 0;
  }
  return outcome;
}

model::Config parseArgs(model::State& state, std::span<const std::string> args) {
  ParseOutcome outcome = parseFlags(args);
  ports::Output& out = *state.Out;
  if (!outcome.err.empty()) {
    out.Write(ports::Stream::Err, outcome.err);
    out.Flush(ports::Stream::Err);
  }
  if (!outcome.out.empty()) out.Write(ports::Stream::Out, outcome.out);
  if (outcome.exitStatus) {
    out.Flush(ports::Stream::Out);
    std::exit(*outcome.exitStatus);
  }
  return outcome.config;
}

}  // namespace tool
