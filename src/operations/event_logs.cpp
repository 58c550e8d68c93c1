#include <string>

#include <fmt/format.h>

#include "logs/log.h"
#include "operations/operations.h"
#include "text/url.h"
#include "text/visible.h"

namespace operations {
namespace {

// [[f1 f2] [g1 g2]]: the records as the log line shows them, written row by
// row: the records can be tens of megabytes. A field may hold line breaks and
// control bytes of its own; they are written visibly, so the records stay on
// their one line.
void AppendRecordsText(const text::CsvTable& rows, logs::Logger::Line& line) {
  std::string row;
  line.Append("[");
  for (size_t r = 0; r < rows.Rows(); ++r) {
    row.clear();
    if (r > 0) row += ' ';
    row += '[';
    for (size_t c = 0; c < rows.Fields(r); ++c) {
      if (c > 0) row += ' ';
      text::AppendVisible(row, rows.Field(r, c));
    }
    row += ']';
    line.Append(row);
  }
  line.Append("]");
}

}  // namespace

errors::Result<text::CsvTable> GetTuningEventLogs(model::State& state, const model::TuneEvent& tune) {
  // The ID is a query value: escaped, so that & # ? or a blank inside it
  // cannot add parameters or cut the request short.
  const std::string uri =
      "assets/" + text::PathEscape(tune.AssetId) + "/logs" + "?id=" + text::QueryEscape(tune.ID);
  // The answer is read as it arrives, so a large logs table is never held
  // twice, as text and as records.
  text::CsvTable rows;
  std::string readError;
  bool ok = true;
  {
    text::CsvReader reader(rows);
    auto sent = state.TuningCon->SendRequestTo(uri, "", [&](std::string_view piece) {
      if (ok) ok = reader.Feed(piece, readError);
    });
    if (!sent) {
      return errors::Fail(
          errors::Wrapf(sent.error(), "Failed To get logs for tuning event: {}", text::Visible(tune.ID)));
    }
    if (ok) ok = reader.Finish(readError);
  }
  if (!ok) rows = text::CsvTable();
  {
    auto line = logs::InfoLog.Start();
    line.Append("got tuning logs: ");
    AppendRecordsText(rows, line);
    line.Append(" for tuningID: ");
    line.Append(text::Visible(tune.ID));
  }
  if (!ok) {
    return errors::Fail(
        errors::Wrap(errors::Error::Foreign(std::move(readError)), "Error while reading tuning logs file\n"));
  }
  return rows;
}

}  // namespace operations
