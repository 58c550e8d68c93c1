// The data set behind the stand-in tuning service: a folder of plain files,
// read again on every request so a test can change it while the service runs
// (the list of assets is parsed again only when its file changed).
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
#include <unordered_set>
#include <vector>

#include <sys/stat.h>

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
  // Whether assets.json lists the asset; an error text when it cannot be read.
  std::expected<bool, std::string> Listed(const std::string& asset) const;
  // 404 answer when the asset is not listed, nothing when it is.
  std::optional<Answer> CheckAsset(const std::string& asset) const;
  std::expected<nlohmann::ordered_json, std::string> Events(const std::string& asset) const;
  std::string EventsPath(const std::string& asset) const;

  std::string dir_;
  std::mutex mutex_;  // decisions are read-modify-write on the events file

  // assets.json as last parsed, and the file it was parsed from: a request
  // of a site of 5,000 assets would otherwise parse 5,000 IDs, and the
  // whole fetch would grow with the square of the site.
  struct ParsedAssets {
    bool valid = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    std::unordered_set<std::string> ids;
  };
  mutable std::mutex assetsMutex_;
  mutable ParsedAssets assets_;
};

// An event is open (not yet decided) while its decision is "undecided" or
// absent; any other decision, the empty text included, puts it under review.
bool IsOpen(const nlohmann::ordered_json& event);

}  // namespace sim
