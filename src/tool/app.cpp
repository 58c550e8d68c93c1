#include "tool/app.h"

#include <fmt/format.h>

namespace tool {

struct App::Impl {};

App::App() : impl_(std::make_unique<Impl>()) {}
App::~App() = default;

std::optional<errors::Error> App::RunCLI(std::span<const std::string>) {
  fmt::print("Welcome to tarn-gate tuning tool!\n");
  fmt::print("Exiting tool\n");
  return std::nullopt;
}

std::unique_ptr<App> NewApp() { return std::make_unique<App>(); }

}  // namespace tool
