#include <string>

#include <fmt/format.h>

#include "logs/log.h"
#include "operations/operations.h"
#include "text/url.h"

namespace operations {
namespace {

// [[f1 f2] [g1 g2]]: the records as the log line shows them, appended to out.
void AppendRecordsText(const text::CsvTable& rows, std::string& out) {
  out += "[";
  for (size_t r = 0; r < rows.Rows(); ++r) {
    if (r > 0) out += ' ';
    out += '[';
    for (size_t c = 0; c < rows.Fields(r); ++c) {
      if (c > 0) out += ' ';
      out += rows.Field(r, c);
    }
    out += ']';
  }
  out += ']';
}

}  // namespace

errors::Result<text::CsvTable> GetTuningEventLogs(model::State& state, const model::TuneEvent& tune) {
  // The ID is a query value: escaped, so that & # ? or a blank inside it
  // cannot add parameters or cut the request short.
  const std::string uri =
      "assets/" + text::PathEscape(tune.AssetId) + "/logs" + "?id=" + text::QueryEscape(tune.ID);
  auto answer = state.TuningCon->SendRequest(uri, "");
  if (!answer) return errors::Fail(errors::Wrapf(answer.error(), "Failed To get logs for tuning event: {}", tune.ID));

  text::CsvTable rows;
  std::string readError;
  const bool ok = text::ReadCsv(*answer, rows, readError);
  if (!ok) rows = text::CsvTable();
  // Built in one piece: the records can be tens of megabytes.
  std::string line = "got tuning logs: ";
  line.reserve(line.size() + rows.Bytes() + 3 * rows.Rows() + 32 + tune.ID.size());
  AppendRecordsText(rows, line);
  line += " for tuningID: ";
  line += tune.ID;
  logs::InfoLog.Print(line);
  if (!ok) {
    return errors::Fail(
        errors::Wrap(errors::Error::Foreign(std::move(readError)), "Error while reading tuning logs file\n"));
  }
  return rows;
}

}  // namespace operations
