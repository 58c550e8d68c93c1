// decide: decisions checked against the open suggestions, then sent per asset.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include <fmt/format.h>

#include "commands/decision_input.h"
#include "commands/outcome.h"
#include "commands/reports.h"
#include "commands/run.h"
#include "logs/log.h"
#include "operations/connect.h"
#include "operations/operations.h"

namespace commands {
namespace {

// A decision file is a reviewed list, never this large; the bound keeps a
// wrong file (a device, a log) from filling the memory.
constexpr size_t kMaxDecisionFile = size_t{16} << 20;

errors::Result<std::string> ReadDecisionFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errors::Fail(errors::OsError("open", path, errno));
  std::string content;
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return errors::Fail(errors::OsError("read", path, err));
    }
    if (n == 0) break;
    content.append(buf, static_cast<size_t>(n));
    if (content.size() > kMaxDecisionFile) {
      ::close(fd);
      return errors::Fail(errors::Errorf("{}: larger than {} bytes", path, kMaxDecisionFile));
    }
  }
  ::close(fd);
  return content;
}

}  // namespace

int RunDecide(const CommandLine& line, model::State& state, Streams& streams) {
  Outcome outcome(streams);
  DecisionInput input;
  if (!line.file.empty()) {
    auto content = line.file == "-" ? streams.readInput(kMaxDecisionFile) : ReadDecisionFile(line.file);
    if (!content) {
      outcome.Usage("cannot read the decisions: " + content.error().Plain());
      return outcome.Status();
    }
    ParseDecisionFile(line.file == "-" ? "standard input" : line.file, *content, input);
  }
  ParseDecisionArgs(line.words, input);
  RejectConflicts(input);
  if (input.lines.empty() && input.bad.empty()) {
    outcome.Usage("no decisions were given");
    return outcome.Status();
  }

  // Every ID must be one of the open suggestions before anything is sent.
  auto fetched = operations::FetchTuningEvents(state, state.tuningConfig.AssetsIds, "");
  if (!fetched) {
    for (const std::string& bad : input.bad) outcome.Usage(bad);
    outcome.Fail("nothing was sent: cannot get tuning events: " + fetched.error().Plain());
    return outcome.Status();
  }
  // The events keep the order of the suggestions, as the menus' save sends them.
  std::map<std::string, const DecisionLine*> given;
  for (const DecisionLine& d : input.lines) given.emplace(d.id, &d);
  std::vector<model::TuneEvent> chosen;
  for (const model::TuneEvent& e : fetched->records) {
    auto at = given.find(e.ID);
    if (at == given.end()) continue;
    model::TuneEvent event = e;
    event.Decision = at->second->decision;
    chosen.push_back(std::move(event));
    given.erase(at);
  }
  std::vector<const DecisionLine*> unknown;
  for (const DecisionLine& d : input.lines) {
    if (given.contains(d.id)) unknown.push_back(&d);
  }

  for (const std::string& bad : input.bad) outcome.Usage(bad);
  for (const auto& f : fetched->failures) {
    outcome.Fail(fmt::format("cannot get tuning events for asset: {}: {}", Shown(f.assetId), f.error.Plain()));
  }
  for (const DecisionLine* d : unknown) {
    // An ID may belong to an asset that could not be asked; then it is not
    // known to be wrong, only unchecked.
    const std::string line_text = fmt::format("{}: no open tuning suggestion has the ID \"{}\": {}", d->where,
                                              Shown(d->id), Shown(d->text));
    if (fetched->failures.empty()) outcome.Usage(line_text);
    else outcome.Fail(line_text);
  }
  if (!input.bad.empty() || !unknown.empty()) {
    outcome.Note("nothing was sent");
    return outcome.Status();
  }

  const auto groups = operations::GroupDecisions(chosen);
  if (!groups.empty()) {
    if (auto st = operations::detail::Connect(state, "failed to connect to tuning service"); !st) {
      outcome.Fail("nothing was sent: " + st.error().Plain());
      return outcome.Status();
    }
  }
  std::vector<SentDecisions> sent;
  for (const auto& [asset, decisions] : groups) {
    if (auto st = operations::SendAssetDecisions(state, asset, decisions); !st) {
      outcome.Fail(fmt::format("decisions of asset {} were not sent: {}", Shown(asset), st.error().Plain()));
      continue;
    }
    logs::InfoLog.Print(fmt::format("sent {} decisions of asset: {}", decisions.size(), asset));
    sent.push_back({asset, decisions});
  }
  if (groups.empty()) outcome.Note("nothing to send: every decision given is undecided");
  outcome.Write(line.format == Format::json ? SentJson(sent) : SentText(sent));
  return outcome.Status();
}

}  // namespace commands
