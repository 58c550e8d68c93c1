// Records read and parsed ahead on a second thread must be those of the
// one-shot reader, in order, with the same messages, and the second thread
// must stop whenever the taking stops.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/csv_cases.h"
#include "text/csv.h"
#include "text/csv_ahead.h"

namespace {

using Rows = test_support::CsvRows;
using Kind = text::AheadOutcome::Kind;

using test_support::RowsOf;

// Hands out `in` in pieces of at most `size` bytes (the reader asks for the
// size it is given, which may be more) and counts the calls.
struct PieceSource {
  std::string in;
  size_t size;
  size_t at = 0;
  std::atomic<int> calls{0};
  text::ReadPiece Read() {
    return [this](char* buf, size_t want, std::string&) -> ssize_t {
      ++calls;
      const size_t n = std::min({want, size, in.size() - at});
      in.copy(buf, n, at);
      at += n;
      return static_cast<ssize_t>(n);
    };
  }
};

std::string Quoted(int rows) {
  std::string in = "k,v\n";
  for (int i = 0; i < rows; ++i) in += std::to_string(i) + ",\"line\nbreak, \"\"" + std::to_string(i) + "\"\"\"\n";
  return in;
}

TEST(ReadCsvBlocksAhead, GivesTheOneShotRecordsAndMessages) {
  std::vector<std::string> inputs = {Quoted(500)};  // quoted fields cut by many piece boundaries
  for (const auto& c : test_support::CsvEdgeCases()) inputs.push_back(c.in);
  for (const std::string& in : inputs) {
    text::CsvTable table;
    std::string error;
    const bool ok = text::ReadCsv(in, table, error);
    for (size_t piece : {size_t{1}, size_t{7}, size_t{256}, size_t{1} << 20}) {
      PieceSource src{in, piece};
      Rows got;
      const auto outcome = text::ReadCsvBlocksAhead(src.Read(), [&](const text::CsvTable& block) {
        got = RowsOf(block, std::move(got));
        return true;
      }, piece);
      const std::string where = testing::PrintToString(in.substr(0, 40)) + " in pieces of " + std::to_string(piece);
      EXPECT_EQ(outcome.kind, ok ? Kind::kDone : Kind::kParse) << where;
      EXPECT_EQ(outcome.error, error) << where;
      if (ok) {
        EXPECT_EQ(got, RowsOf(table)) << where;
      }
    }
  }
}

TEST(ReadCsvBlocksAhead, StopsReadingWhenTheTakerStops) {
  PieceSource src{Quoted(2000), 64};
  int blocks = 0;
  const auto outcome = text::ReadCsvBlocksAhead(src.Read(), [&](const text::CsvTable&) { return ++blocks < 2; }, 64);
  EXPECT_EQ(outcome.kind, Kind::kStopped);
  EXPECT_EQ(blocks, 2);
  // The reader is at most a block or two ahead, far from the end.
  EXPECT_LT(src.calls.load(), 10);
}

TEST(ReadCsvBlocksAhead, AReadErrorComesAfterTheBlocksBeforeIt) {
  int calls = 0;
  auto read = [&](char* buf, size_t, std::string& error) -> ssize_t {
    if (++calls == 3) {
      error = "Input/output error";
      return -1;
    }
    const std::string piece = calls == 1 ? "h\n" : "1\n";
    piece.copy(buf, piece.size());
    return static_cast<ssize_t>(piece.size());
  };
  Rows got;
  const auto outcome = text::ReadCsvBlocksAhead(read, [&](const text::CsvTable& block) {
    got = RowsOf(block, std::move(got));
    return true;
  });
  EXPECT_EQ(outcome.kind, Kind::kRead);
  EXPECT_EQ(outcome.error, "Input/output error");
  EXPECT_EQ(got, (Rows{{"h"}, {"1"}}));
}

TEST(ReadCsvBlocksAhead, AnExceptionOfTheTakerStopsAndJoinsTheReader) {
  PieceSource src{Quoted(2000), 64};
  EXPECT_THROW(text::ReadCsvBlocksAhead(src.Read(), [](const text::CsvTable&) -> bool { throw std::runtime_error("x"); }, 64),
               std::runtime_error);
  EXPECT_LT(src.calls.load(), 10);
}

TEST(ReadCsvBlocksAhead, ReadsWithEverySignalBlocked) {
  // Signals must keep reaching the thread that handles them.
  bool blocked = true;
  auto read = [&](char*, size_t, std::string&) -> ssize_t {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD}) blocked = blocked && sigismember(&mask, sig) == 1;
    return 0;
  };
  EXPECT_EQ(text::ReadCsvBlocksAhead(read, [](const text::CsvTable&) { return true; }).kind, Kind::kDone);
  EXPECT_TRUE(blocked);
  sigset_t mine;
  pthread_sigmask(SIG_BLOCK, nullptr, &mine);
  EXPECT_EQ(sigismember(&mine, SIGINT), 0) << "the caller's mask is restored";
}

}  // namespace
