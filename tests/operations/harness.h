// The operations' test bench: the shared stand-in tuning service on
// 127.0.0.1, a connection that reaches it over real HTTP, the shared capture
// of the log and a recording output port.
#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "errors/error.h"
#include "model/state.h"
#include "model/tuning.h"
#include "support/files.h"
#include "support/http_service.h"
#include "support/log_capture.h"
#include "support/recording_output.h"
#include "support/temp_folder.h"

namespace ops_test {

using Service = test_support::StandInService;
using test_support::ReadFile;
using test_support::Reply;

// A connection with the framing the operations rely on: "/api/v2/" and the
// uri without one leading slash, GET without a body and POST with one, only
// status 200 succeeds. Counts how often it is asked and initialised.
class HttpConn : public model::TuningSvcConn {
 public:
  explicit HttpConn(int port) : port_(port) {}

  errors::Status Init() override {
    ++inits;
    if (initError) return errors::Fail(errors::New(*initError));
    connected = true;
    return {};
  }
  bool IsConnected() override {
    ++asked;
    return connected;
  }
  errors::Result<std::string> SendRequest(std::string_view uri, std::string_view body) override {
    if (uri.starts_with('/')) uri.remove_prefix(1);
    const std::string path = "/api/v2/" + std::string(uri);
    httplib::Client client("127.0.0.1", port_);
    client.set_url_encode(false);
    auto res = body.empty() ? client.Get(path) : client.Post(path, std::string(body), "");
    if (!res) return errors::Fail(errors::Error::Foreign("transport: " + httplib::to_string(res.error())));
    if (res->status != 200) {
      return errors::Fail(
          errors::Errorf("request {} return non ok response code: {}, body: {}", path, res->status, res->body));
    }
    return res->body;
  }

  bool connected = true;
  std::optional<std::string> initError;
  int inits = 0;
  int asked = 0;

 private:
  int port_;
};

// Every test gets a service, a state whose connection reaches it, a clock
// of its own, a scratch directory and a capture of the log.
// A suggestion of the asset with only what names it.
inline model::TuneEvent Event(std::string id, std::string asset) {
  model::TuneEvent e;
  e.ID = std::move(id);
  e.AssetId = std::move(asset);
  return e;
}

class OpsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto c = std::make_unique<HttpConn>(service.Port());
    conn = c.get();
    state.TuningCon = std::move(c);
    state.Out = &terminal;
    state.Now = [this] { return now; };
  }

  std::string Log() const { return log_.Text(); }
  // The log lines as "INFO: message", without stamp and source place.
  std::vector<std::string> LogLines() const { return log_.Lines(); }
  void Assets(std::vector<std::string> ids) { state.tuningConfig.AssetsIds = std::move(ids); }

  Service service;
  RecordingOutput terminal;  // what the operations print
  model::State state;
  HttpConn* conn = nullptr;
  model::Clock::time_point now = model::Clock::time_point{} + std::chrono::hours(1000);
  test_support::TempFolder folder{"ops-test"};
  const std::filesystem::path dir = folder.Path();  // the test's own folder, gone after it

 private:
  test_support::LogCapture log_;
};

}  // namespace ops_test
