/*
 * Turns pieces of CSV text into blocks of records for a taker, and blocks of records back into
 * pieces of text for a sink. A single table serves all the blocks, so it is emptied after each
 * taking, before the next piece is parsed into it.
 */
#include "text/csv_stream.h"

#include <utility>

namespace text {

CsvBlocks::CsvBlocks(Take take, size_t max_record) : reader_(block_, 0, max_record), take_(std::move(take)) {}

bool CsvBlocks::Hand(bool read) {
  if (!read) return false;
  if (block_.Rows() == 0) return true;
  records_ += block_.Rows();
  const bool more = take_(block_);
  block_.Clear();
  stopped_ = !more;
  return more;
}

bool CsvBlocks::Feed(std::string_view piece, std::string& error) {
  if (stopped_) return false;
  return Hand(reader_.Feed(piece, error));
}

bool CsvBlocks::Finish(std::string& error) {
  if (stopped_) return false;
  return Hand(reader_.Finish(error));
}

CsvPieceWriter::CsvPieceWriter(TextSink sink, size_t piece) : sink_(std::move(sink)), piece_(piece) {
  // Rows are appended whole before the size is checked, so the text overshoots piece_; the extra
  // quarter usually absorbs that without regrowing.
  out_.reserve(piece_ + piece_ / 4);
}

errors::Status CsvPieceWriter::Take(const CsvTable& block) {
  for (size_t r = 0; r < block.Rows(); ++r) {
    AppendCsvRow(block, r, out_);
    if (out_.size() < piece_) continue;
    if (auto handed = Hand(); !handed) return handed;
  }
  return {};
}

errors::Status CsvPieceWriter::Hand() {
  if (out_.empty()) return {};
  auto handed = sink_(out_);
  out_.clear();
  return handed;
}

errors::Status CsvPieceWriter::Finish() { return Hand(); }

}  // namespace text
