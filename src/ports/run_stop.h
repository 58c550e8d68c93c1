// The run's stop: raised once what the tool writes can no longer reach its
// reader (standard output closed, as when "| head" has left; a full disk; an
// I/O error). Nothing the tool fetches could then be seen, so the run ends:
// no further request is sent, the background commands are torn down and the
// status is 1. Start-up makes one and hands it down; the owners of the output
// raise it, and work under way (the stage loop, the fetches and their
// workers) polls it through model::State::Stopping.
#pragma once

#include <atomic>
#include <cerrno>

namespace ports {

class RunStop {
 public:
  // Whether the run is stopping. Cheap, from any thread.
  bool Requested() const { return cause_.load(std::memory_order_acquire) != 0; }
  // Raises the stop for the failure errnum (errno of the write that failed);
  // the first cause is kept.
  void Request(int errnum) {
    int none = 0;
    cause_.compare_exchange_strong(none, errnum == 0 ? EIO : errnum, std::memory_order_acq_rel);
  }
  // The errno that raised the stop; 0 while the run goes on.
  int Cause() const { return cause_.load(std::memory_order_acquire); }
  // The reader has gone (EPIPE): a reader that left wants nothing more, so the
  // run ends without a word, as other tools end in a pipeline.
  bool ReaderLeft() const { return Cause() == EPIPE; }

 private:
  std::atomic<int> cause_{0};
};

}  // namespace ports
