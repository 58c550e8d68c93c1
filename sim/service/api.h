// Routes the requests of the tuning API (/api/v2/...) to the data set,
// applying the failure switches first.
#pragma once

#include <atomic>
#include <chrono>

#include <httplib.h>

#include "service/data_store.h"
#include "service/recorder.h"

namespace sim {

class Api {
 public:
  Api(DataStore& store, Recorder& recorder, const std::atomic<bool>& stopping)
      : store_(store), recorder_(recorder), stopping_(stopping) {}

  // Handles every request whatever its method; the raw target is parsed here
  // because httplib's decoded path would turn %2F inside an asset ID into a
  // path separator.
  void Handle(const httplib::Request& req, httplib::Response& res);

 private:
  void Hang() const;
  // Waits this long, or until the service stops.
  void Wait(std::chrono::milliseconds delay) const;
  void SendEndless(httplib::Response& res) const;

  DataStore& store_;
  Recorder& recorder_;
  const std::atomic<bool>& stopping_;
};

}  // namespace sim
