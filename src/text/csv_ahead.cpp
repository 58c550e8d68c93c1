#include "text/csv_ahead.h"

#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace text {
namespace {

using Kind = AheadOutcome::Kind;

// Reads and parses the whole text, handing each block to hand_on; returns
// how it ended (kStopped when hand_on returned false).
AheadOutcome ReadAll(const ReadPiece& read, const CsvBlocks::Take& hand_on, size_t piece) {
  AheadOutcome outcome;
  try {
    bool stopped = false;
    CsvBlocks blocks([&](CsvTable& block) {
      stopped = !hand_on(block);
      return !stopped;
    });
    std::string buffer(std::max<size_t>(piece, 1), '\0');
    for (;;) {
      const ssize_t n = read(buffer.data(), buffer.size(), outcome.error);
      if (n < 0) {
        outcome.kind = Kind::kRead;
        return outcome;
      }
      const bool ok = n == 0 ? blocks.Finish(outcome.error)
                             : blocks.Feed(std::string_view(buffer.data(), static_cast<size_t>(n)), outcome.error);
      if (!ok) {
        outcome.kind = stopped ? Kind::kStopped : Kind::kParse;
        return outcome;
      }
      if (n == 0) return outcome;
    }
  } catch (const std::exception& e) {
    return AheadOutcome{Kind::kRead, e.what()};
  }
}

// What the two threads share: the block parsed and not yet taken, the tables
// emptied by the taker for the reader to fill again, and how each side ended.
struct Channel {
  std::mutex mutex;
  std::condition_variable changed;
  std::optional<CsvTable> ready;
  std::vector<CsvTable> spare;
  bool read_ended = false;
  bool taker_stopped = false;
  AheadOutcome outcome;

  // Reader side: waits until the last block was taken, then moves the
  // records out of block (which gets an emptied table back).
  bool Put(CsvTable& block) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return !ready || taker_stopped; });
    if (taker_stopped) return false;
    CsvTable next;
    if (!spare.empty()) {
      next = std::move(spare.back());
      spare.pop_back();
    }
    std::swap(next, block);
    ready = std::move(next);
    changed.notify_all();
    return true;
  }

  // Taker side: the next block, or nothing once the reader has ended.
  std::optional<CsvTable> Get() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return ready || read_ended; });
    std::optional<CsvTable> block = std::exchange(ready, std::nullopt);
    changed.notify_all();
    return block;
  }

  void GiveBack(CsvTable&& table) {
    table.Clear();
    std::lock_guard lock(mutex);
    spare.push_back(std::move(table));
  }

  void Stop() {
    std::lock_guard lock(mutex);
    taker_stopped = true;
    changed.notify_all();
  }
};

// Starts fn on a new thread with every signal blocked, so that signals keep
// going to the threads that handle them. Throws std::system_error as
// std::thread does.
std::thread StartQuiet(std::function<void()> fn) {
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);
  try {
    std::thread t(std::move(fn));
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return t;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    throw;
  }
}

}  // namespace

AheadOutcome ReadCsvBlocksAhead(const ReadPiece& read, const CsvBlocks::Take& take, size_t piece) {
  Channel ch;
  std::thread reader;
  try {
    reader = StartQuiet([&] {
      AheadOutcome outcome = ReadAll(read, [&](CsvTable& block) { return ch.Put(block); }, piece);
      std::lock_guard lock(ch.mutex);
      ch.outcome = std::move(outcome);
      ch.read_ended = true;
      ch.changed.notify_all();
    });
  } catch (const std::system_error&) {
    return ReadAll(read, take, piece);  // no second thread: one after the other
  }
  // The reader is stopped and joined however the taking ends, an exception
  // of take included.
  struct Join {
    Channel& ch;
    std::thread& reader;
    ~Join() {
      ch.Stop();
      reader.join();
    }
  } join{ch, reader};
  while (std::optional<CsvTable> block = ch.Get()) {
    const bool more = take(*block);
    ch.GiveBack(std::move(*block));
    if (!more) return AheadOutcome{Kind::kStopped, {}};
  }
  std::lock_guard lock(ch.mutex);
  return ch.outcome;
}

}  // namespace text
