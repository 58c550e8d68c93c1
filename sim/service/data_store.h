// The data set behind the stand-in tuning service: a folder of plain files,
// read again on every request so a test can change it while the service runs.
//
//   assets.json                 JSON list of asset IDs
//   statistics/<name>.json      the statistics mapping of one asset
//   events/<name>.json          JSON list of the tuning events of one asset
//   logs/<name>.csv             the request logs of one tuning event
//   faults.json                 optional failure switches (see faults.h)
//
// <name> is the asset or event ID passed through FileNameOf.
#pragma once

#include <expected>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace sim {

// What one endpoint answers.
struct Answer {
  int status = 200;
  std::string body;
  std::string content_type = "text/plain; charset=utf-8";
};

class DataStore {
 public:
  explicit DataStore(std::string dir) : dir_(std::move(dir)) {}

  const std::string& Dir() const { return dir_; }

  // Answers for the endpoints; `asset` is the decoded asset ID.
  Answer Statistics(const std::string& asset);
  Answer Tuning(const std::string& asset, bool review);
  Answer Logs(const std::string& asset, const std::string& event_id);
  Answer Decide(const std::string& asset, const std::string& body);

 private:
  std::expected<std::vector<std::string>, std::string> Assets() const;
  // 404 answer when the asset is not listed, nothing when it is.
  std::optional<Answer> CheckAsset(const std::string& asset) const;
  std::expected<nlohmann::ordered_json, std::string> Events(const std::string& asset) const;
  std::string EventsPath(const std::string& asset) const;

  std::string dir_;
  std::mutex mutex_;  // decisions are read-modify-write on the events file
};

// An event is open (not yet decided) while its decision is "undecided" or
// absent; any other decision, the empty text included, puts it under review.
bool IsOpen(const nlohmann::ordered_json& event);

}  // namespace sim
