#include "model/decode_stream.h"

#include <algorithm>
#include <exception>
#include <istream>
#include <mutex>
#include <streambuf>

#include "model/decode_paths.h"
#include "model/json_layout.h"
#include "model/json_reader.h"

namespace model {
namespace {

using decoding::LayoutScan;
using decoding::Reader;
using decoding::Want;

// A value the parser holds at least this long counts against the budget
// while it is read; shorter ones are lost in the noise.
constexpr std::uint64_t kLongValue = 64 * 1024;

// One YAML tree at a time, whoever reads: the trees are the one part of
// decoding whose memory the budget does not see.
std::mutex g_yaml;

// The budget as one answer uses it: what this answer has taken, so that a
// reading that is dropped halfway can give it all back.
class Tally final : public RecordBudget {
 public:
  explicit Tally(RecordBudget& budget) : budget_(budget) {}
  bool Take(std::size_t bytes) override {
    if (!budget_.Take(bytes)) return false;
    taken_ += bytes;
    return true;
  }
  void Give(std::size_t bytes) override {
    budget_.Give(bytes);
    taken_ -= bytes;
  }
  void GiveAll() { Give(taken_); }

 private:
  RecordBudget& budget_;
  std::size_t taken_ = 0;
};

// The answer as the JSON parser reads it: pieces pulled from the source as
// the parser needs them, each one looked at on the way (layout, length of
// the value being read, the phrase, what is kept).
class AnswerBuf final : public std::streambuf {
 public:
  AnswerBuf(AnswerSource& source, RecordBudget& budget, const StreamLimits& limits)
      : source_(source), budget_(budget), limits_(limits) {}

  // The parser is to stop: the layout is not plain, or the budget said no.
  const bool* Halt() const { return &halt_; }
  bool BudgetSaidNo() const { return budgetSaidNo_; }
  const std::optional<errors::Error>& Failed() const { return failed_; }
  bool Plain() { return layout_.Plain(); }
  bool PlainToTheEnd() { return layout_.Finish(); }

  // Reads the rest of the answer without parsing it; false when that failed.
  bool Drain() {
    setg(nullptr, nullptr, nullptr);
    while (!ended_ && !failed_) pull();
    return !failed_;
  }

  // The line (from 1) of the byte the parser read last, or of the one
  // before it when it read one byte past a number.
  std::uint64_t Line(bool number) const {
    std::uint64_t lines = linesBefore_ + static_cast<std::uint64_t>(std::count(eback(), gptr(), '\n'));
    if (number && gptr() != eback() && gptr()[-1] == '\n') --lines;
    return lines + 1;
  }

  template <typename T>
  void Finish(StreamedAnswer<T>& out) {
    out.found = found_;
    out.head = std::move(head_);
    out.size = size_;
  }
  std::uint64_t Size() const { return size_; }
  // The whole answer, when it is small enough for the YAML reader.
  const std::optional<std::string>& Whole() const { return whole_; }

 protected:
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (halt_ || !pull()) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

 private:
  bool pull() {
    linesBefore_ += static_cast<std::uint64_t>(std::count(eback(), egptr(), '\n'));
    setg(nullptr, nullptr, nullptr);
    auto piece = source_.Next();
    if (!piece) {
      failed_ = piece.error();
      return false;
    }
    if (piece->empty()) {
      ended_ = true;
      return false;
    }
    look(*piece);
    char* at = const_cast<char*>(piece->data());
    setg(at, at, at + piece->size());
    return true;
  }

  void look(std::string_view piece) {
    size_ += piece.size();
    if (head_.size() < limits_.shownHead) head_.append(piece.substr(0, limits_.shownHead - head_.size()));
    if (whole_) {
      if (whole_->size() + piece.size() <= limits_.yamlAnswer) {
        whole_->append(piece);
      } else {
        whole_.reset();
      }
    }
    if (!limits_.lookFor.empty() && !found_) {
      // The phrase within the piece, or across its start: the end of the
      // pieces before and the beginning of this one.
      const std::size_t reach = limits_.lookFor.size() - 1;
      found_ = piece.find(limits_.lookFor) != std::string_view::npos ||
               (tail_ + std::string(piece.substr(0, reach))).find(limits_.lookFor) != std::string::npos;
      tail_ += piece.substr(piece.size() - std::min(piece.size(), reach));
      tail_.erase(0, tail_.size() - std::min(tail_.size(), reach));
    }
    layout_.Feed(piece);
    if (!layout_.Plain()) halt_ = true;
    // The parser holds the value it reads whole, in a buffer that grows by
    // doubling: a long one counts twice its length while it is read.
    const std::uint64_t peak = layout_.PeakValue();
    const std::size_t wanted = peak >= kLongValue ? BlockBytes(2 * peak) : 0;
    if (wanted > valueCharge_ && !budget_.Take(wanted - valueCharge_)) {
      budgetSaidNo_ = true;
      halt_ = true;
      return;
    }
    if (wanted < valueCharge_) budget_.Give(valueCharge_ - wanted);
    valueCharge_ = wanted;
  }

 public:
  ~AnswerBuf() override { budget_.Give(valueCharge_); }

 private:
  AnswerSource& source_;
  RecordBudget& budget_;
  const StreamLimits& limits_;
  LayoutScan layout_;
  std::optional<errors::Error> failed_;
  bool ended_ = false;
  bool halt_ = false;
  bool budgetSaidNo_ = false;
  bool found_ = false;
  std::string tail_;
  std::string head_;
  std::optional<std::string> whole_ = std::string();
  std::uint64_t size_ = 0;
  std::uint64_t linesBefore_ = 0;
  std::size_t valueCharge_ = 0;
};

std::size_t RecordsBytes(const TuningEventsResponse& r) {
  std::size_t bytes = BlockBytes(r.TuningEvents.capacity() * sizeof(TuneEvent));
  for (const TuneEvent& e : r.TuningEvents) bytes += HeapBytes(e);
  return bytes;
}

std::size_t RecordsBytes(const Statistics& s) { return HeapBytes(s); }

errors::Result<TuningEventsResponse> Yaml(std::string_view text, const TuningEventsResponse*) {
  return decoding::YamlTuningEvents(text);
}
errors::Result<Statistics> Yaml(std::string_view text, const Statistics*) { return decoding::YamlStatistics(text); }

template <typename T>
StreamedAnswer<T> Read(AnswerSource& source, RecordBudget& budget, const StreamLimits& limits, Want root) {
  using Verdict = typename StreamedAnswer<T>::Verdict;
  StreamedAnswer<T> out;
  Tally tally(budget);
  AnswerBuf buf(source, budget, limits);
  // Anything but records to keep: what they took goes back.
  auto end = [&](Verdict verdict, std::optional<errors::Error> error = std::nullopt) {
    if (verdict != Verdict::kDecoded) {
      out.value = T{};
      tally.GiveAll();
    }
    out.verdict = verdict;
    out.error = std::move(error);
    buf.Finish(out);
    return std::move(out);
  };

  bool parsed = false;
  std::optional<std::string> wrongKind;
  {
    Reader reader(root, &out.value, tally);
    reader.HaltWhen(buf.Halt());
    reader.LinesFrom([&buf](bool number) { return buf.Line(number); });
    try {
      std::istream in(&buf);
      parsed = nlohmann::json::sax_parse(in, &reader);
    } catch (const std::exception&) {
      parsed = false;
    }
    if (reader.Stopped() || buf.BudgetSaidNo()) return end(Verdict::kBudgetSaidNo);
    wrongKind = reader.WrongKind();
  }
  if (buf.Failed()) return end(Verdict::kSourceFailed, buf.Failed());
  if (parsed && !wrongKind && buf.PlainToTheEnd()) return end(Verdict::kDecoded);

  // The JSON reader cannot settle it: what it read goes, and the YAML
  // reader gets the whole text if it is small enough.
  out.value = T{};
  tally.GiveAll();
  const bool plain = buf.Plain();
  if (!buf.Drain()) return end(Verdict::kSourceFailed, buf.Failed());
  if (!buf.Whole()) {
    if (parsed && wrongKind && plain) return end(Verdict::kUndecodable, errors::New(*wrongKind));
    return end(Verdict::kUndecodable,
               errors::Errorf("the answer is not plain JSON, and at {} bytes it is too large to be read as YAML "
                              "({} bytes at most)",
                              buf.Size(), limits.yamlAnswer));
  }
  errors::Result<T> read = [&] {
    std::lock_guard lock(g_yaml);
    return Yaml(*buf.Whole(), static_cast<const T*>(nullptr));
  }();
  if (!read) return end(Verdict::kUndecodable, read.error());
  if (!tally.Take(RecordsBytes(*read))) return end(Verdict::kBudgetSaidNo);
  out.value = std::move(*read);
  return end(Verdict::kDecoded);
}

}  // namespace

StreamedAnswer<TuningEventsResponse> ReadTuningEvents(AnswerSource& source, RecordBudget& budget,
                                                      const StreamLimits& limits) {
  return Read<TuningEventsResponse>(source, budget, limits, Want::kAnswer);
}

StreamedAnswer<Statistics> ReadStatistics(AnswerSource& source, RecordBudget& budget, const StreamLimits& limits) {
  return Read<Statistics>(source, budget, limits, Want::kStatistics);
}

}  // namespace model
