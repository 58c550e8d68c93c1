#include "text/logs_view.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <string_view>
#include <utility>

#include "text/json.h"
#include "text/scan.h"
#include "text/utf8.h"

namespace text {
namespace {

constexpr bool PlainByte(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

// Whether s is written as a JSON string unchanged: printable ASCII with
// nothing to escape, as most logged values are. Tested eight bytes a step,
// since the conversion of a large table spends its time here.
bool Plain(std::string_view s) {
  const char* p = s.data();
  const char* const end = p + s.size();
  constexpr uint64_t kHigh = scan::Broadcast(0x80);
  for (; end - p >= 8; p += 8) {
    const uint64_t w = scan::Load(p);
    // A byte below 0x20 borrows in the subtraction; bytes of 0x80 and up
    // are caught by their own high bit.
    const uint64_t low = (w - scan::Broadcast(0x20)) & ~w & kHigh;
    const uint64_t special = scan::ZeroBytes(w ^ scan::Broadcast('"')) | scan::ZeroBytes(w ^ scan::Broadcast('\\')) |
                             scan::ZeroBytes(w ^ scan::Broadcast('<')) | scan::ZeroBytes(w ^ scan::Broadcast('>')) |
                             scan::ZeroBytes(w ^ scan::Broadcast('&'));
    if (((w & kHigh) | low | special) != 0) return false;
  }
  for (; p < end; ++p) {
    if (!PlainByte(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

void AppendValue(std::string& out, std::string_view value) {
  if (!Plain(value)) {
    AppendJsonString(out, value);
    return;
  }
  out += '"';
  out.append(value);
  out += '"';
}

constexpr size_t kSlice = size_t{64} << 10;

// A long value a slice at a time, each cut between characters, so that the
// slices escape to exactly the text of the whole value.
bool AppendValueInSlices(std::string& out, std::string_view value, const PrettyKeys::Spill& spill) {
  out += '"';
  while (!value.empty()) {
    std::string_view slice = CutUtf8(value, kSlice);
    if (slice.empty()) slice = value.substr(0, kSlice);  // no character starts in reach: bytes alone
    const size_t at = out.size();
    AppendValue(out, slice);
    // The slice's own quotes go: the value has one pair.
    out.erase(at, 1);
    out.pop_back();
    value.remove_prefix(slice.size());
    if (!spill(out)) return false;
  }
  out += '"';
  return true;
}

}  // namespace

PrettyKeys::PrettyKeys(const CsvTable& table, size_t header) {
  const size_t width = table.Fields(header);
  columns_.resize(width);
  std::iota(columns_.begin(), columns_.end(), size_t{0});
  // Sorting the header once serves every row: by name, and within one name
  // the later column first, since it wins when it has a value.
  std::sort(columns_.begin(), columns_.end(), [&](size_t a, size_t b) {
    const std::string_view ka = table.Field(header, a), kb = table.Field(header, b);
    return ka != kb ? ka < kb : a > b;
  });
  for (size_t i = 0; i < width; ++i) {
    const std::string_view name = table.Field(header, columns_[i]);
    if (!keys_.empty() && table.Field(header, columns_[keys_.back().first_column]) == name) {
      ++keys_.back().count;
      continue;
    }
    Key k{"    ", i, 1};
    AppendJsonString(k.opening, name);
    k.opening += ": ";
    openings_ += k.opening.size() + 4;  // with quotes and ",\n" around the value
    keys_.push_back(std::move(k));
  }
}

bool PrettyKeys::AppendObject(const CsvTable& table, size_t r, std::string& out, const Spill* spill) const {
  const size_t present = table.Fields(r);
  bool empty = true;
  for (const Key& k : keys_) {
    for (size_t i = k.first_column; i < k.first_column + k.count; ++i) {
      const size_t col = columns_[i];
      if (col >= present) continue;
      const std::string_view value = table.Field(r, col);
      if (value == "<nil>") continue;
      out += empty ? "{\n" : ",\n";
      empty = false;
      out += k.opening;
      if (spill != nullptr && value.size() > kSlice) {
        if (!AppendValueInSlices(out, value, *spill)) return false;
      } else {
        AppendValue(out, value);
      }
      break;
    }
  }
  out += empty ? "{}\n" : "\n}\n";
  return true;
}

PrettyRowsWriter::PrettyRowsWriter(const CsvTable& table) : table_(table) {
  if (table.Rows() < 2) return;
  end_ = table.Rows();
  keys_.emplace(table, 0);
}

size_t PrettyRowsWriter::EstimatedSize() const {
  if (Done()) return 0;
  const size_t rows = end_ - next_;
  // Values take about their share of the table's bytes; an eighth more
  // leaves room for escapes.
  const size_t bytes = table_.Bytes() / table_.Rows() * rows;
  return bytes + bytes / 8 + rows * (keys_->Openings() + 8);
}

bool PrettyRowsWriter::AppendSome(std::string& out, size_t budget) {
  const size_t stop = out.size() + budget;
  if (next_ < end_) {
    do {
      keys_->AppendObject(table_, next_++, out);
    } while (next_ < end_ && out.size() < stop);
  }
  return !Done();
}

PrettyRowsStream::PrettyRowsStream(TextSink sink, ViewForm form, size_t piece)
    : sink_(std::move(sink)),
      form_(form),
      piece_(piece),
      spill_([this](std::string&) { return out_.size() < piece_ || hand(); }) {
  out_.reserve(piece_ + piece_ / 4);
  if (form_ == ViewForm::kArray) out_ += "[\n";
}

errors::Status PrettyRowsStream::Take(const CsvTable& block) {
  size_t r = 0;
  if (!keys_ && block.Rows() > 0) keys_.emplace(block, r++);
  for (; r < block.Rows(); ++r) {
    const bool array = form_ == ViewForm::kArray;
    // In the array, an object's line end waits for what follows it: a
    // comma when another object does.
    if (array && objects_ > 0) out_ += ",\n";
    if (!keys_->AppendObject(block, r, out_, &spill_)) return handed_;
    if (array) out_.pop_back();
    ++objects_;
    if (out_.size() >= piece_ && !hand()) return handed_;
  }
  return {};
}

errors::Status PrettyRowsStream::Finish() {
  if (form_ == ViewForm::kArray) out_ += objects_ > 0 ? "\n]\n" : "]\n";
  hand();
  return handed_;
}

bool PrettyRowsStream::hand() {
  if (out_.empty() || !handed_) return handed_.has_value();
  handed_ = sink_(out_);
  out_.clear();
  return handed_.has_value();
}

void AppendPrettyRows(const CsvTable& table, std::string& out) {
  PrettyRowsWriter w(table);
  out.reserve(out.size() + w.EstimatedSize());
  AdviseLargeBuffer(out.data() + out.size(), out.capacity() - out.size());
  w.AppendSome(out, std::numeric_limits<size_t>::max() - out.size());
}

std::string PrettyRows(const CsvTable& table) {
  std::string out;
  AppendPrettyRows(table, out);
  return out;
}

}  // namespace text
