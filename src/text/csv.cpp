#include "text/csv.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#ifdef __linux__
#include <sys/mman.h>
#endif

#include "text/scan.h"
#include "text/utf8.h"

namespace text {

std::vector<std::string_view> CsvTable::Row(size_t row) const {
  std::vector<std::string_view> fields;
  fields.reserve(Fields(row));
  for (size_t c = 0; c < Fields(row); ++c) fields.push_back(Field(row, c));
  return fields;
}

void CsvTable::AddRow(const std::vector<std::string_view>& fields) {
  const uint64_t row_byte = row_starts_.back().byte;
  for (std::string_view f : fields) {
    data_.append(f);
    field_ends_.push_back(static_cast<uint32_t>(data_.size() - row_byte));
  }
  row_starts_.push_back({field_ends_.size(), data_.size()});
}

void CsvTable::Clear() {
  data_.clear();
  field_ends_.clear();
  row_starts_.resize(1);
}

namespace {

// "record on line 3 is larger than 16 MiB".
std::string TooLargeMessage(size_t line, size_t max_record) {
  constexpr size_t kMiB = size_t{1} << 20;
  const std::string size = max_record % kMiB == 0 && max_record > 0 ? fmt::format("{} MiB", max_record / kMiB)
                                                                    : fmt::format("{} bytes", max_record);
  return fmt::format("record on line {} is larger than {}: too large to handle", line, size);
}

}  // namespace

// Parses whole records of `in` into the table. In a final pass the end of
// `in` is the end of the text; otherwise a record (or a line end) that
// reaches it may go on in the next piece, and is left for then.
struct CsvBuilder {
  enum class Step { kDone, kMore, kFailed };

  std::string_view in;  // begins at the start of a line
  CsvTable& t;
  std::string& error;
  size_t& expected;        // fields of the first record; 0 before it
  size_t line_base = 0;    // line feeds of the text before `in`
  bool final = true;
  size_t max_record = kMaxRecord;  // bytes of text one record may take
  bool too_large = false;  // failed on a record longer than that
  uint64_t row_byte = 0;
  size_t consumed = 0;     // bytes of `in` taken: whole records and empty lines
  size_t line_feeds = 0;   // line feeds in the taken bytes

  static void Reserve(CsvTable& t, size_t bytes, size_t fields, size_t rows) {
    t.data_.reserve(bytes);
    t.field_ends_.reserve(fields);
    t.row_starts_.reserve(rows + 1);
    AdviseLargeBuffer(t.data_.data(), t.data_.capacity());
    AdviseLargeBuffer(t.field_ends_.data(), t.field_ends_.capacity() * sizeof(uint32_t));
    AdviseLargeBuffer(t.row_starts_.data(), t.row_starts_.capacity() * sizeof(CsvTable::RowStart));
  }

  // 1-based line and column of the byte at pos.
  std::pair<size_t, size_t> Where(size_t pos) const {
    const std::string_view before = in.substr(0, pos);
    const size_t line = line_base + 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t nl = before.rfind('\n');
    return {line, nl == std::string_view::npos ? pos + 1 : pos - nl};
  }

  Step ParseError(size_t record_start, size_t pos, std::string_view what) {
    const size_t rec_line = Where(record_start).first;
    const auto [line, col] = Where(pos);
    error = rec_line == line ? fmt::format("parse error on line {}, column {}: {}", line, col, what)
                             : fmt::format("record on line {}; parse error on line {}, column {}: {}", rec_line,
                                           line, col, what);
    return Step::kFailed;
  }

  bool EndField(size_t record_start) {
    const uint64_t len = t.data_.size() - row_byte;
    if (len > std::numeric_limits<uint32_t>::max()) {
      error = fmt::format("record on line {}: record too long", Where(record_start).first);
      return false;
    }
    t.field_ends_.push_back(static_cast<uint32_t>(len));
    return true;
  }

  // Takes back the fields of an unfinished record; it is read again whole
  // once the rest of it has arrived.
  Step More(size_t first_field) {
    t.data_.resize(row_byte);
    t.field_ends_.resize(first_field);
    return Step::kMore;
  }

  // Copies a piece of a quoted field; a line break inside quotes reads as a
  // bare line feed whichever way the sender ended its lines.
  void AppendQuoted(const char* p, const char* end) {
    while (p < end) {
      const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
      if (cr == nullptr || cr + 1 >= end) {
        t.data_.append(p, end);
        return;
      }
      if (cr[1] == '\n') {
        t.data_.append(p, cr);
        p = cr + 1;
      } else {
        t.data_.append(p, cr + 1);
        p = cr + 1;
      }
    }
  }

  Step Run() {
    const char* const base = in.data();
    const size_t n = in.size();
    size_t p = 0;
    while (p < n) {
      if (in[p] == '\n') {
        consumed = ++p;
        ++line_feeds;
        continue;
      }
      if (in[p] == '\r' && (p + 1 == n || in[p + 1] == '\n')) {
        if (p + 1 == n && !final) return Step::kMore;
        line_feeds += p + 1 < n;
        p += p + 1 == n ? 1 : 2;
        consumed = p;
        continue;
      }
      const size_t record_start = p;
      const size_t first_field = t.field_ends_.size();
      size_t record_feeds = 0;
      row_byte = t.data_.size();
      bool record_done = false;
      while (!record_done) {
        if (p < n && in[p] == '"') {
          ++p;
          for (;;) {
            const char* q = static_cast<const char*>(std::memchr(base + p, '"', n - p));
            if (q == nullptr) {
              if (!final) return More(first_field);
              return ParseError(record_start, n, "extraneous or missing \" in quoted-field");
            }
            record_feeds += static_cast<size_t>(std::count(base + p, q, '\n'));
            AppendQuoted(base + p, q);
            p = static_cast<size_t>(q - base) + 1;
            // What follows the quote decides what it was.
            if (!final && (p == n || (in[p] == '\r' && p + 1 == n))) return More(first_field);
            if (p < n && in[p] == '"') {  // a doubled quote stands for one
              t.data_ += '"';
              ++p;
              continue;
            }
            if (p == n || in[p] == '\n') {
              record_feeds += p < n;
              p += p < n;
              record_done = true;
            } else if (in[p] == '\r' && (p + 1 == n || in[p + 1] == '\n')) {
              record_feeds += p + 1 < n;
              p += p + 1 == n ? 1 : 2;
              record_done = true;
            } else if (in[p] == ',') {
              ++p;
            } else {
              return ParseError(record_start, p, "extraneous or missing \" in quoted-field");
            }
            break;
          }
        } else {
          const char* s = scan::FindAny(base + p, base + n, ',', '\n', '"');
          const size_t stop = static_cast<size_t>(s - base);
          if (stop < n && *s == '"') return ParseError(record_start, stop, "bare \" in non-quoted-field");
          if (stop == n && !final) return More(first_field);
          size_t end = stop;
          if ((stop == n || *s == '\n') && end > p && in[end - 1] == '\r') --end;
          t.data_.append(base + p, end - p);
          record_done = stop == n || *s == '\n';
          record_feeds += stop < n && *s == '\n';
          p = stop + (stop < n);
        }
        if (!EndField(record_start)) return Step::kFailed;
      }
      if (p - record_start > max_record) {
        too_large = true;
        error = TooLargeMessage(Where(record_start).first, max_record);
        return Step::kFailed;
      }
      const size_t fields = t.field_ends_.size() - first_field;
      if (expected == 0) expected = fields;
      if (fields != expected) {
        error = fmt::format("record on line {}: wrong number of fields", Where(record_start).first);
        return Step::kFailed;
      }
      t.row_starts_.push_back({t.field_ends_.size(), t.data_.size()});
      consumed = p;
      line_feeds += record_feeds;
    }
    return Step::kDone;
  }
};

bool ReadCsv(std::string_view input, CsvTable& out, std::string& error, size_t max_record) {
  out = CsvTable{};
  // The separators of the first 64 KB tell how many fields and rows the
  // whole text holds, closely enough to reserve for them without a pass
  // over all of it; the lists still grow if the rest is denser.
  const size_t sample = std::min(input.size(), size_t{1} << 16);
  size_t commas, lines;
  scan::Count(input.data(), input.data() + sample, ',', '\n', commas, lines);
  const double scale =
      sample == input.size() ? 1.0 : static_cast<double>(input.size()) / static_cast<double>(sample) * 1.05;
  CsvBuilder::Reserve(out, input.size(), static_cast<size_t>(static_cast<double>(commas + lines + 1) * scale),
                      static_cast<size_t>(static_cast<double>(lines + 1) * scale));
  size_t expected = 0;
  CsvBuilder b{input, out, error, expected, 0, true, max_record};
  if (b.Run() == CsvBuilder::Step::kDone) return true;
  out = CsvTable{};
  return false;
}

CsvReader::CsvReader(CsvTable& out, size_t expected_bytes, size_t max_record)
    : table_(out), expected_bytes_(expected_bytes), max_record_(max_record) {
  table_ = CsvTable{};
  table_.data_.reserve(expected_bytes);
  AdviseLargeBuffer(table_.data_.data(), table_.data_.capacity());
}

bool CsvReader::Feed(std::string_view piece, std::string& error) {
  if (!failure_.empty()) {
    error = failure_;
    return false;
  }
  pending_.append(piece);
  // An unfinished record is read again only once its text has doubled, so
  // a record longer than many pieces still costs linear time; but no later
  // than when the text held passes the bound, to let go of a record that
  // does.
  if (pending_.size() < retry_at_ && pending_.size() <= max_record_) return true;
  if (!Parse(false, error)) return false;
  if (pending_.size() <= max_record_) return true;
  too_large_ = true;
  return Fail(TooLargeMessage(line_feeds_ + 1, max_record_), error);
}

bool CsvReader::Finish(std::string& error) {
  if (!failure_.empty()) {
    error = failure_;
    return false;
  }
  return Parse(true, error);
}

bool CsvReader::Parse(bool final, std::string& error) {
  const bool first = table_.Rows() == 0;
  CsvBuilder b{pending_, table_, error, expected_fields_, line_feeds_, final, max_record_};
  if (b.Run() == CsvBuilder::Step::kFailed) {
    too_large_ = b.too_large;
    return Fail(error, error);
  }
  // The first records tell how many fields and rows a byte of this text
  // makes; reserving for the expected size then spares the copies of
  // repeated growth.
  if (first && b.consumed > 0 && expected_bytes_ > b.consumed) {
    const double scale = static_cast<double>(expected_bytes_) / static_cast<double>(b.consumed) * 1.05;
    CsvBuilder::Reserve(table_, expected_bytes_,
                        static_cast<size_t>(static_cast<double>(table_.field_ends_.size()) * scale),
                        static_cast<size_t>(static_cast<double>(table_.Rows()) * scale));
  }
  line_feeds_ += b.line_feeds;
  pending_.erase(0, b.consumed);
  retry_at_ = 2 * pending_.size();
  return true;
}

bool CsvReader::Fail(std::string message, std::string& error) {
  failure_ = std::move(message);
  error = failure_;
  table_ = CsvTable{};
  pending_ = std::string{};
  return false;
}

void AdviseLargeBuffer(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  if (bytes < 4 * kHuge) return;
  // Only the whole huge pages inside the buffer; madvise wants page-aligned
  // bounds and the bytes around them may belong to other allocations.
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

namespace {

bool NeedsQuotes(std::string_view f) {
  if (f.empty()) return false;
  if (f == "\\.") return true;
  const char* end = f.data() + f.size();
  if (scan::FindAny(f.data(), end, ',', '"', '\n') != end) return true;
  if (std::memchr(f.data(), '\r', f.size()) != nullptr) return true;
  const Rune r = DecodeRune(f, 0);
  return r.valid && IsSpaceRune(r.value);
}

}  // namespace

void AppendCsvRow(const CsvTable& table, size_t r, std::string& out) {
  const size_t nf = table.Fields(r);
  for (size_t c = 0; c < nf; ++c) {
    if (c > 0) out += ',';
    const std::string_view f = table.Field(r, c);
    if (!NeedsQuotes(f)) {
      out.append(f);
      continue;
    }
    out += '"';
    size_t from = 0;
    for (size_t q = f.find('"'); q != std::string_view::npos; q = f.find('"', q + 1)) {
      out.append(f.substr(from, q + 1 - from));
      out += '"';
      from = q + 1;
    }
    out.append(f.substr(from));
    out += '"';
  }
  out += '\n';
}

void WriteCsv(const CsvTable& table, std::string& out) {
  size_t fields = 0;
  for (size_t r = 0; r < table.Rows(); ++r) fields += table.Fields(r);
  // Room for every field quoted and some doubled quotes: pages reserved but
  // never written cost nothing, while growing a large text copies it all.
  out.reserve(out.size() + table.Bytes() + table.Bytes() / 16 + 3 * fields + table.Rows() + 16);
  AdviseLargeBuffer(out.data() + out.size(), out.capacity() - out.size());
  WriteCsvRows(table, 0, table.Rows(), out);
}

void WriteCsvRows(const CsvTable& table, size_t first, size_t end, std::string& out) {
  end = std::min(end, table.Rows());
  for (size_t r = first; r < end; ++r) AppendCsvRow(table, r, out);
}

}  // namespace text
