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

// [[f1 f2] [g1 g2]]: the records as the log line shows them, read back from
// the kept file and written row by row: the records can run to gigabytes. A
// field may hold line breaks and control bytes of its own; they are written
// visibly, so the records stay on their one line.
errors::Status AppendRecordsText(const SpooledLogs& rows, logs::Logger::Line& line) {
  std::string text;
  bool first = true;
  line.Append("[");
  auto written = rows.ForEachBlock([&](const text::CsvTable& block) -> errors::Status {
    text.clear();
    for (size_t r = 0; r < block.Rows(); ++r) {
      if (!first) text += ' ';
      first = false;
      text += '[';
      for (size_t c = 0; c < block.Fields(r); ++c) {
        if (c > 0) text += ' ';
        text::AppendVisible(text, block.Field(r, c));
      }
      text += ']';
    }
    line.Append(text);
    return {};
  });
  line.Append("]");
  return written;
}

}  // namespace

errors::Result<SpooledLogs> GetTuningEventLogs(model::State& state, const model::TuneEvent& tune) {
  // The ID is a query value: escaped, so that & # ? or a blank inside it
  // cannot add parameters or cut the request short.
  const std::string uri =
      "assets/" + text::PathEscape(tune.AssetId) + "/logs" + "?id=" + text::QueryEscape(tune.ID);
  // The answer goes to a temporary file as it arrives and is checked as CSV
  // on the way: the logs are never held whole in memory.
  auto spooler = LogsSpooler::Open();
  if (!spooler) return errors::Fail(errors::Wrapf(spooler.error(), kLogsFetchFailed, text::Visible(tune.ID)));
  auto sent = state.TuningCon->SendRequestTo(uri, "", [&](std::string_view piece) {
    spooler->Feed(piece);
    return true;
  });
  if (!sent) return errors::Fail(errors::Wrapf(sent.error(), kLogsFetchFailed, text::Visible(tune.ID)));
  auto kept = spooler->Finish();

  errors::Status logged;
  {
    auto line = logs::InfoLog.Start();
    line.Append("got tuning logs: ");
    if (kept) {
      logged = AppendRecordsText(*kept, line);
    } else {
      line.Append("[]");
    }
    line.Append(" for tuningID: ");
    line.Append(text::Visible(tune.ID));
  }
  if (!kept && !spooler->ReadError().empty()) {
    return errors::Fail(errors::Wrap(errors::Error::Foreign(spooler->ReadError()),
                                     "Error while reading tuning logs file\n"));
  }
  if (!kept) return errors::Fail(errors::Wrapf(kept.error(), kLogsFetchFailed, text::Visible(tune.ID)));
  if (!logged) return errors::Fail(errors::Wrapf(logged.error(), kLogsFetchFailed, text::Visible(tune.ID)));
  return std::move(*kept);
}

}  // namespace operations
