// CSV read and parsed one block ahead of its consumer, on a thread of its
// own: while the records of one block are turned into text and written, the
// next block is read and parsed, so a large table takes the time of the
// slower half instead of the sum of both.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

#include "text/csv_stream.h"

namespace text {

// Fills buf with at most size bytes of the text; returns how many, 0 at its
// end, or -1 with error set.
using ReadPiece = std::function<ssize_t(char* buf, size_t size, std::string& error)>;

struct AheadOutcome {
  enum class Kind {
    kDone,     // every record was taken
    kRead,     // read failed, or memory ran out: error says why
    kParse,    // the text is not CSV: error is CsvBlocks' message
    kStopped,  // take returned false
  };
  Kind kind = Kind::kDone;
  std::string error;
};

// Reads the text with `read` in pieces of `piece` bytes and hands its records
// to `take` on the calling thread, a block at a time, in order, as CsvBlocks
// does: the same blocks' records, the same messages. `read` runs on the
// other thread, which has every signal blocked. Besides the block being
// taken, at most two are held: the next one and the one being filled. When a
// second thread cannot be had, everything runs on the calling thread.
AheadOutcome ReadCsvBlocksAhead(const ReadPiece& read, const CsvBlocks::Take& take, size_t piece = kStreamPiece);

}  // namespace text
