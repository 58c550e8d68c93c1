#include "text/csv.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "text/scan.h"
#include "text/utf8.h"

namespace text {

std::string_view CsvTable::Field(size_t row, size_t col) const {
  const RowStart& rs = row_starts_[row];
  const size_t idx = rs.field + col;
  const uint32_t begin = col == 0 ? 0 : field_ends_[idx - 1];
  return std::string_view(data_.data() + rs.byte + begin, field_ends_[idx] - begin);
}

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

struct CsvBuilder {
  std::string_view in;
  CsvTable& t;
  std::string& error;
  uint64_t row_byte = 0;

  // 1-based line and column of the byte at pos.
  std::pair<size_t, size_t> Where(size_t pos) const {
    const std::string_view before = in.substr(0, pos);
    const size_t line = 1 + static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
    const size_t nl = before.rfind('\n');
    return {line, nl == std::string_view::npos ? pos + 1 : pos - nl};
  }

  bool ParseError(size_t record_start, size_t pos, std::string_view what) {
    const size_t rec_line = Where(record_start).first;
    const auto [line, col] = Where(pos);
    error = rec_line == line ? fmt::format("parse error on line {}, column {}: {}", line, col, what)
                             : fmt::format("record on line {}; parse error on line {}, column {}: {}", rec_line,
                                           line, col, what);
    return false;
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

  bool Run() {
    const char* const base = in.data();
    const size_t n = in.size();
    size_t commas, lines;
    scan::Count(base, base + n, ',', '\n', commas, lines);
    t.data_.reserve(n);
    t.field_ends_.reserve(commas + lines + 1);
    t.row_starts_.reserve(lines + 2);

    size_t expected = 0;  // fields of the first record; 0 before it
    size_t p = 0;
    while (p < n) {
      if (in[p] == '\n') {
        ++p;
        continue;
      }
      if (in[p] == '\r' && (p + 1 == n || in[p + 1] == '\n')) {
        p += p + 1 == n ? 1 : 2;
        continue;
      }
      const size_t record_start = p;
      const size_t first_field = t.field_ends_.size();
      row_byte = t.data_.size();
      bool record_done = false;
      while (!record_done) {
        if (p < n && in[p] == '"') {
          ++p;
          for (;;) {
            const char* q = static_cast<const char*>(std::memchr(base + p, '"', n - p));
            if (q == nullptr) return ParseError(record_start, n, "extraneous or missing \" in quoted-field");
            AppendQuoted(base + p, q);
            p = static_cast<size_t>(q - base) + 1;
            if (p < n && in[p] == '"') {  // a doubled quote stands for one
              t.data_ += '"';
              ++p;
              continue;
            }
            if (p == n || in[p] == '\n') {
              p += p < n;
              record_done = true;
            } else if (in[p] == '\r' && (p + 1 == n || in[p + 1] == '\n')) {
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
          size_t end = stop;
          if ((stop == n || *s == '\n') && end > p && in[end - 1] == '\r') --end;
          t.data_.append(base + p, end - p);
          record_done = stop == n || *s == '\n';
          p = stop + (stop < n);
        }
        if (!EndField(record_start)) return false;
      }
      const size_t fields = t.field_ends_.size() - first_field;
      if (expected == 0) expected = fields;
      if (fields != expected) {
        error = fmt::format("record on line {}: wrong number of fields", Where(record_start).first);
        return false;
      }
      t.row_starts_.push_back({t.field_ends_.size(), t.data_.size()});
    }
    return true;
  }
};

bool ReadCsv(std::string_view input, CsvTable& out, std::string& error) {
  out = CsvTable{};
  CsvBuilder b{input, out, error};
  if (b.Run()) return true;
  out = CsvTable{};
  return false;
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

void WriteCsv(const CsvTable& table, std::string& out) {
  size_t fields = 0;
  for (size_t r = 0; r < table.Rows(); ++r) fields += table.Fields(r);
  // Room for every field quoted and some doubled quotes: pages reserved but
  // never written cost nothing, while growing a large text copies it all.
  out.reserve(out.size() + table.Bytes() + table.Bytes() / 16 + 3 * fields + table.Rows() + 16);
  for (size_t r = 0; r < table.Rows(); ++r) {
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
}

}  // namespace text
