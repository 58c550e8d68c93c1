#include <string>

#include <fmt/format.h>

#include "logs/log.h"
#include "operations/operations.h"
#include "text/url.h"
#include "text/visible.h"

namespace operations {
namespace {

// Kept as written, slip included: operators' scripts and recorded sessions
// match this text.
constexpr std::string_view kLogsFetchFailed = "Failed To get logs for tuning event: {}";

// The logs answer of tune through spooler, which stops the download when it
// cannot keep the logs (a full disk, text that is not CSV, a record too
// large): its reason is then the one to give, not the transfer's.
errors::Result<SpooledLogs> FetchLogs(model::State& state, const model::TuneEvent& tune,
                                      errors::Result<LogsSpooler> spooler) {
  // The ID is a query value: escaped, so that & # ? or a blank inside it
  // cannot add parameters or cut the request short.
  const std::string uri =
      "assets/" + text::PathEscape(tune.AssetId) + "/logs" + "?id=" + text::QueryEscape(tune.ID);
  if (!spooler) return errors::Fail(errors::Wrapf(spooler.error(), kLogsFetchFailed, text::Visible(tune.ID)));
  bool refused = false;
  auto sent = state.TuningCon->SendRequestTo(uri, "", [&](std::string_view piece) {
    refused = !spooler->Feed(piece);
    return !refused;
  });
  if (!sent && !refused) return errors::Fail(errors::Wrapf(sent.error(), kLogsFetchFailed, text::Visible(tune.ID)));
  auto kept = spooler->Finish();

  // How much came, never what: the cells hold clients' addresses, headers,
  // cookies and tokens, and a large answer would fill the log.
  logs::InfoLog.Print(fmt::format("got tuning logs: {} rows, {} bytes for tuningID: {}", kept ? kept->Rows() : 0,
                                  spooler->Received(), text::Visible(tune.ID)));
  if (!kept && !spooler->ReadError().empty()) {
    return errors::Fail(errors::Wrap(errors::Error::Foreign(spooler->ReadError()),
                                     "Error while reading tuning logs file\n"));
  }
  if (!kept) return errors::Fail(errors::Wrapf(kept.error(), kLogsFetchFailed, text::Visible(tune.ID)));
  return std::move(*kept);
}

LogsSpooler::Watch Summing(text::LogsSummarizer* summarizer) {
  if (summarizer == nullptr) return {};
  return [summarizer](const text::CsvTable& block) { summarizer->Take(block); };
}

}  // namespace

errors::Result<SpooledLogs> GetTuningEventLogs(model::State& state, const model::TuneEvent& tune,
                                               text::LogsSummarizer* summarizer) {
  // The answer goes to a temporary file as it arrives and is checked as CSV
  // (and summed up, when asked) on the way: the logs are never held whole
  // in memory.
  return FetchLogs(state, tune, LogsSpooler::Open({}, Summing(summarizer)));
}

errors::Status SummarizeTuningEventLogs(model::State& state, const model::TuneEvent& tune,
                                        text::LogsSummarizer& summarizer) {
  auto logs = FetchLogs(state, tune, LogsSpooler::Unkept(Summing(&summarizer)));
  if (!logs) return errors::Fail(logs.error());
  return {};
}

}  // namespace operations
