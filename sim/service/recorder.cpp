/*
 * Turns a request into one JSON line and appends it under a lock, so that lines of requests served
 * in parallel do not mix.
 */
#include "service/recorder.h"

#include <nlohmann/json.hpp>

#include "common/files.h"

namespace sim {

std::string Recorder::Record(const httplib::Request& req) {
  if (path_.empty()) return {};
  nlohmann::ordered_json line;
  line["method"] = req.method;
  auto q = req.target.find('?');
  line["path"] = req.target.substr(0, q);
  line["query"] = q == std::string::npos ? std::string() : req.target.substr(q + 1);
  nlohmann::ordered_json headers = nlohmann::ordered_json::object();
  for (const char* name : {"X-Tenant-Id", "Content-Type"}) {
    if (req.has_header(name)) headers[name] = req.get_header_value(name);
  }
  line["headers"] = std::move(headers);
  line["body"] = req.body;
  std::lock_guard lock(mutex_);
  // The body may hold any bytes; invalid UTF-8 is replaced, where the default handler would throw.
  return AppendLine(path_, line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

}  // namespace sim
