// A request-log table shaped like the tuning service's logs answer: 17
// columns, quoted samples with commas and quotes, "<nil>" values. The same
// seed gives the same text, so runs compare like with like.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

// CSV text of about `bytes` bytes (a header and whole records).
std::string MakeLogsCsv(size_t bytes, uint64_t seed = 1);

}  // namespace bench
