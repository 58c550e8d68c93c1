// The limits every exchange with the tuning service runs under. The service
// is an outside program: a broken or hostile one must not hang the tool or
// fill its memory. The defaults are far above anything a working service
// sends, so they only ever stop a broken one; tests hand in short ones.
#pragma once

#include <chrono>
#include <cstdint>

namespace tuning {

struct HttpLimits {
  // Time to set up a connection (name lookup included). A service that
  // listens answers a connect at once, even through a port-forward.
  std::chrono::milliseconds connect{std::chrono::seconds(10)};
  // A transfer fails when fewer than a floor of bytes a second arrive for
  // this long: a service that accepted and then went silent, or one that
  // drips. libcurl averages the rate over the last few seconds, so a service
  // that goes silent is dropped up to about five seconds later than this
  // after its last byte. An answer held in memory needs one byte a second
  // (heldFloor): a service may think a while before it answers. The logs of
  // a suggestion, which may be gigabytes and have no limit on the whole
  // exchange, need streamFloor bytes a second.
  std::chrono::seconds stall{60};
  std::uint64_t heldFloor = 1;
  std::uint64_t streamFloor = 1024;
  // An answer held in memory (every answer but the logs of a suggestion)
  // must also be complete within this long from the start of its request,
  // redirects included: the floor alone lets a service that drips a byte
  // every 0.9 s hold a request for hours, and a fetch over many assets for as
  // many times that. Longer than the stall limit, so that a service that
  // thinks for most of a minute and then sends a large answer is not cut;
  // short enough that a dripping one fails well within two minutes.
  std::chrono::milliseconds answerTime{std::chrono::seconds(100)};
  // Largest body of an answer that is held in memory or read as it arrives:
  // statistics and tuning suggestions of one asset, the answers to a trigger
  // and a decision save, and every answer other than status 200. A real one
  // is a few KB to a few MB (one suggestion takes about 300 bytes, so 64 MiB
  // would be some 200,000 suggestions for a single asset).
  std::uint64_t heldAnswer = std::uint64_t{64} << 20;
  // Largest body of a status-200 answer handed on piece by piece (the logs
  // of a suggestion, which go to a temporary file rather than to memory). A
  // table of millions of logged requests is a few GB.
  std::uint64_t streamedAnswer = std::uint64_t{16} << 30;
  // How much of the body of a failed answer is kept for the error message
  // and the log; the rest is counted and dropped.
  std::uint64_t errorBodyShown = 4096;
  // Redirects followed in one exchange, all of them to the same scheme, host
  // and port.
  int redirects = 10;
};

}  // namespace tuning
