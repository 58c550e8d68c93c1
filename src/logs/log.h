// The tool's log file, its three loggers, the fatal stop and the version text.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace logs {

// The project's version (project(VERSION) in CMakeLists.txt, also the package's).
inline constexpr std::string_view BuildVersion = TG_BUILD_VERSION;
inline constexpr std::string_view kLogDirectory = "/var/log/vesk_agent";
inline constexpr std::string_view kLogPath = "/var/log/vesk_agent/tarn-gate-tool.log";

// Writes "PREFIX yyyy/mm/dd hh:mm:ss file.cpp:LINE: message" with exactly one
// line end, as one write. Writes nothing before InitLogger has run.
class Logger {
 public:
  explicit constexpr Logger(std::string_view prefix) : prefix_(prefix) {}
  void Print(std::string_view message, std::source_location where = std::source_location::current()) const;

  // One line written in pieces, for a message too large to build whole. The
  // loggers' lock is held while the object lives, so no other line comes
  // between its pieces; the line end is added when it ends.
  class Line {
   public:
    Line(Line&&) = delete;
    ~Line();
    void Append(std::string_view piece);

   private:
    friend class Logger;
    Line(int fd, std::string head, std::string* held);
    void flush();
    int fd_;
    std::string* held_;  // the holder of this thread's lines, if any
    std::string buffer_;
    char last_ = '\0';
  };
  Line Start(std::source_location where = std::source_location::current()) const;

 private:
  std::string_view prefix_;
};

// While an object of this class lives, the log lines its thread writes are
// appended to `into`, each complete with its stamp and place, instead of
// going to the file. A worker of a concurrent fetch holds its asset's lines
// so that they can be written together, in the order of the assets, by the
// thread that collects the results (WriteHeldLines).
class HoldLines {
 public:
  explicit HoldLines(std::string& into);
  ~HoldLines();
  HoldLines(const HoldLines&) = delete;
  HoldLines& operator=(const HoldLines&) = delete;

 private:
  std::string* previous_;
};

// Writes lines held by a HoldLines to the log file in one write.
void WriteHeldLines(std::string_view lines);

extern const Logger InfoLog;
extern const Logger WarnLog;
extern const Logger ErrorLog;

// Opens the log file (falling back to the working directory) and makes the
// loggers write to it. Ends the process on failure. Returns the descriptor.
int InitLogger();
// Closes the log file; the loggers write nothing afterwards.
void CloseLogger();
// The file the loggers write to, as the system names it (the fallback in the
// working directory shows as such); empty when none is open.
std::string LogFilePath();

// Logs the message as an error line, writes it with date and time to standard
// error, stops the background commands and ends the process with status 1.
[[noreturn]] void LogFatal(std::string_view message);

// Run by LogFatal before the process ends, so that nothing the tool started
// outlives it. Set once by the shell adapter.
using FatalHook = void (*)();
void SetFatalHook(FatalHook hook);

// "yyyy/mm/dd hh:mm:ss" in local time.
std::string LocalStamp();

namespace detail {
// The steps of InitLogger, open for tests with paths of their own.
int createTarget(bool append, const std::string& path, bool fatalOnPermissions);
// Makes the loggers write to fd (or to nothing with -1).
void useDescriptor(int fd);
}  // namespace detail

}  // namespace logs
