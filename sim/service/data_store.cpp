/*
 * Answers the tuning endpoints from the files of the data folder. Statistics, Tuning, Logs and
 * Decide begin with CheckAsset, which looks the asset up through Listed, and go on only when it is
 * listed. Tuning and Decide both load the event list through Events while holding mutex_; the
 * parsed asset list has a lock of its own. Failures come back as a plain text Answer with a 4xx or
 * 5xx status.
 */
#include "service/data_store.h"

#include "common/files.h"
#include "common/names.h"

namespace sim {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kJsonType = "application/json";

Answer Plain(int status, std::string body) { return Answer{status, std::move(body)}; }

std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) {
    s.pop_back();
  }
  return s;
}

std::expected<Json, std::string> ParseFile(const std::string& path) {
  auto text = ReadFile(path);
  if (!text) return std::unexpected("cannot read " + path);
  Json doc = Json::parse(*text, nullptr, false);
  if (doc.is_discarded()) return std::unexpected("invalid JSON in " + path);
  return doc;
}

}  // namespace

// A decision that is not text, such as null or a number, counts as decided.
bool IsOpen(const Json& event) {
  auto it = event.find("decision");
  return it == event.end() || (it->is_string() && it->get<std::string>() == "undecided");
}

std::expected<bool, std::string> DataStore::Listed(const std::string& asset) const {
  const std::string path = dir_ + "/assets.json";
  struct stat st{};
  // The stamp is taken before the file is read. If the file changes in between, the stored stamp
  // is the older one, so the next call finds a difference and parses again.
  const bool seen = ::stat(path.c_str(), &st) == 0;
  std::lock_guard lock(assetsMutex_);
  if (seen && assets_.valid && assets_.inode == st.st_ino && assets_.size == st.st_size &&
      assets_.modified.tv_sec == st.st_mtim.tv_sec && assets_.modified.tv_nsec == st.st_mtim.tv_nsec) {
    return assets_.ids.contains(asset);
  }
  // Stays invalid until a full parse succeeds, so a broken file is reported on every request and
  // never answered from the former list.
  assets_.valid = false;
  auto doc = ParseFile(path);
  if (!doc) return std::unexpected(doc.error());
  std::unordered_set<std::string> ids;
  if (!doc->is_array()) return std::unexpected("assets.json must hold a list of asset IDs");
  for (const auto& v : *doc) {
    if (!v.is_string()) return std::unexpected("assets.json must hold a list of asset IDs");
    ids.insert(v.get<std::string>());
  }
  const bool listed = ids.contains(asset);
  // Without a stamp there is nothing to compare next time, so the list is not kept.
  if (seen) assets_ = ParsedAssets{true, st.st_ino, st.st_size, st.st_mtim, std::move(ids)};
  return listed;
}

std::optional<Answer> DataStore::CheckAsset(const std::string& asset) const {
  auto listed = Listed(asset);
  if (!listed) return Plain(500, "sim: " + listed.error());
  if (*listed) return std::nullopt;
  return Plain(404, "asset not found: " + asset);
}

std::string DataStore::EventsPath(const std::string& asset) const {
  return dir_ + "/events/" + FileNameOf(asset) + ".json";
}

std::expected<Json, std::string> DataStore::Events(const std::string& asset) const {
  std::string path = EventsPath(asset);
  // The caller holds mutex_. A file that cannot be read counts as no events, while one that reads
  // but is not a JSON list is an error.
  if (!ReadFile(path)) return Json::array();  // an asset without suggestions yet
  auto doc = ParseFile(path);
  if (!doc) return doc;
  if (!doc->is_array()) return std::unexpected(path + " must hold a list of tuning events");
  return doc;
}

Answer DataStore::Statistics(const std::string& asset) {
  if (auto bad = CheckAsset(asset)) return *bad;
  auto text = ReadFile(dir_ + "/statistics/" + FileNameOf(asset) + ".json");
  if (!text) return Plain(404, "statistics not found for asset: " + asset);
  // A well-formed file goes out compact, as the service writes it; anything
  // else goes out as it is, so a test can make the service send any bytes.
  std::string mapping = TrimEnd(*text);
  Json doc = Json::parse(mapping, nullptr, false);
  if (!doc.is_discarded()) mapping = doc.dump(-1, ' ', false, Json::error_handler_t::replace);
  // The tool cuts exactly these 14 bytes before and 1 byte after the mapping.
  return Answer{200, "{\"statistics\":" + mapping + "}", kJsonType};
}

Answer DataStore::Tuning(const std::string& asset, bool review) {
  if (auto bad = CheckAsset(asset)) return *bad;
  std::lock_guard lock(mutex_);
  auto events = Events(asset);
  if (!events) return Plain(500, "sim: " + events.error());
  Json chosen = Json::array();
  for (const auto& e : *events) {
    // Keeps open events when review is false and decided ones when it is true: an undecided event
    // gives true != false and stays.
    if (IsOpen(e) != review) chosen.push_back(e);
  }
  Json answer = Json::object();
  answer["tuningEvents"] = std::move(chosen);
  return Answer{200, answer.dump(-1, ' ', false, Json::error_handler_t::replace), kJsonType};
}

Answer DataStore::Logs(const std::string& asset, const std::string& event_id) {
  if (auto bad = CheckAsset(asset)) return *bad;
  auto text = ReadFile(dir_ + "/logs/" + FileNameOf(event_id) + ".csv");
  if (!text) return Plain(404, "logs not found for tuning event: " + event_id);
  return Answer{200, *text, "text/csv"};
}

Answer DataStore::Decide(const std::string& asset, const std::string& body) {
  if (auto bad = CheckAsset(asset)) return *bad;
  Json doc = Json::parse(body, nullptr, false);
  if (doc.is_discarded()) return Plain(400, "invalid decisions body: not JSON");
  // A body of null counts as an empty list and ends in 200 below; an empty body is not JSON and
  // got 400 above.
  if (doc.is_null()) doc = Json::array();
  if (!doc.is_array()) return Plain(400, "invalid decisions body: not a list");
  for (const auto& d : doc) {
    // The loops below index id and decision on const entries, which is undefined for a missing
    // key, so both are checked here.
    if (!d.is_object() || !d.contains("id") || !d["id"].is_string() || !d.contains("decision") ||
        !d["decision"].is_string()) {
      return Plain(400, "invalid decisions body: every entry needs a text id and decision");
    }
  }

  if (doc.empty()) return Plain(200, "");

  std::lock_guard lock(mutex_);
  auto events = Events(asset);
  if (!events) return Plain(500, "sim: " + events.error());
  // Check every ID first so that a bad request changes nothing.
  for (const auto& d : doc) {
    bool found = false;
    for (const auto& e : *events) {
      // Only a text ID can match: an event whose id is the number 7 is not found by "7".
      if (e.contains("id") && e["id"] == d["id"]) found = true;
    }
    if (!found) return Plain(400, "tuning event not found: " + d["id"].get<std::string>());
  }
  // Entries apply in body order, so for a repeated ID the last decision stands. Any text is taken;
  // "undecided" opens the event again.
  for (const auto& d : doc) {
    for (auto& e : *events) {
      if (e.contains("id") && e["id"] == d["id"]) e["decision"] = d["decision"];
    }
  }
  // Written before the lock is released, so the next Decide starts from this result.
  std::string err =
      WriteFileAtomically(EventsPath(asset), events->dump(2, ' ', false, Json::error_handler_t::replace) + "\n");
  if (!err.empty()) return Plain(500, "sim: " + err);
  return Plain(200, "");
}

}  // namespace sim
