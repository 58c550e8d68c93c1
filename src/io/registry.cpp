/*
 * Keeps one process-wide, mutex-guarded list of shared pointers to background commands, which the
 * fatal hook walks to stop them.
 */
#include "io/registry.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "io/background.h"
#include "logs/log.h"

namespace io {

namespace {

struct Registry {
  std::mutex mu;
  std::vector<std::shared_ptr<BackgroundCommand>> commands;
};

Registry& registry() {
  // Never destroyed: a watcher may end the process while static objects go.
  static auto* r = new Registry;
  return *r;
}

}  // namespace

void RegisterBackgroundCommand(std::shared_ptr<BackgroundCommand> command) {
  auto& r = registry();
  std::lock_guard lock(r.mu);
  r.commands.push_back(std::move(command));
}

void UnregisterBackgroundCommand(const BackgroundCommand* command) {
  // Outlives the lock below: if this is the last reference, the command is destroyed only after
  // the mutex is released.
  std::shared_ptr<BackgroundCommand> last;
  auto& r = registry();
  {
    std::lock_guard lock(r.mu);
    auto it =
        std::find_if(r.commands.begin(), r.commands.end(), [command](const auto& c) { return c.get() == command; });
    if (it == r.commands.end()) return;
    last = std::move(*it);
    r.commands.erase(it);
  }
}

void StopEveryBackgroundCommand() {
  auto& r = registry();
  // Held through every StopNow, so the list can't change meanwhile; StopNow must not come back to
  // the registry, as this mutex is not recursive.
  std::lock_guard lock(r.mu);
  for (auto& command : r.commands) command->StopNow();
}

void InstallFatalHook() {
  static std::once_flag once;
  std::call_once(once, [] { logs::SetFatalHook(&StopEveryBackgroundCommand); });
}

}  // namespace io
