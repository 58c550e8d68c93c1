// Appends one JSON line per request received, so a test can check what the
// tool really sent:
//   {"method":"GET","path":"/api/v2/assets/admin%2Fportal/statistics",
//    "query":"","headers":{"X-Tenant-Id":"local"},"body":""}
// path is the raw path as sent (escapes kept), query the raw text after '?'.
#pragma once

#include <mutex>
#include <string>

#include <httplib.h>

namespace sim {

class Recorder {
 public:
  explicit Recorder(std::string path) : path_(std::move(path)) {}
  // Returns an error text, empty on success; nothing happens without a path.
  std::string Record(const httplib::Request& req);

 private:
  std::string path_;
  std::mutex mutex_;
};

}  // namespace sim
