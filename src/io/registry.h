// The background commands of every live terminal-and-shell adapter, so that a
// fatal stop or an interrupt leaves none of them running behind the tool.
#pragma once

#include <memory>

namespace io {

class BackgroundCommand;

void RegisterBackgroundCommand(std::shared_ptr<BackgroundCommand> command);
void UnregisterBackgroundCommand(const BackgroundCommand* command);

// Sends every registered command's process group SIGTERM, kills the shell
// and collects it. Used on the way to status 1 (fatal stop, interrupt).
void StopEveryBackgroundCommand();

// Makes LogFatal stop the background commands before the process ends. Once.
void InstallFatalHook();

}  // namespace io
