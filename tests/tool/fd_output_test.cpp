// The command mode's streams when the report cannot be written: the report's
// stream raises the run's stop with the cause, and the diagnostics go quiet
// only when the cause is a reader that has gone.
#include "tool/fd_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

namespace {

// A pipe whose reader has gone, or the full device.
int failingDescriptor(bool readerGone) {
  if (!readerGone) return ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return -1;
  ::close(ends[0]);
  return ends[1];
}

std::string readAll(int fd) {
  std::string text;
  char buf[256];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
  return text;
}

TEST(FdOutput, AFailedReportStopsTheRunAndOnlyAGoneReaderSilencesTheDiagnostics) {
  struct Case {
    const char* name;
    bool readerGone;
    int cause;
    std::string diagnostics;  // what still reaches standard error
  };
  // As in the tool, a reader that has gone shows as EPIPE, not as a signal.
  struct sigaction ignore {}, previous{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  for (const Case& c : {Case{"reader gone", true, EPIPE, ""}, Case{"disk full", false, ENOSPC, "said\n"}}) {
    SCOPED_TRACE(c.name);
    const int report = failingDescriptor(c.readerGone);
    ASSERT_GE(report, 0);
    int errPipe[2];
    ASSERT_EQ(::pipe2(errPipe, O_CLOEXEC), 0);
    ports::RunStop stop;
    {
      tool::FdOutput out(report, tool::Carries::Report, stop, 4);
      tool::FdOutput err(errPipe[1], tool::Carries::Diagnostics, stop, 0);
      EXPECT_TRUE(out.Write("ok"));  // held in the buffer
      EXPECT_FALSE(stop.Requested());
      auto written = out.Write("more than the buffer");
      ASSERT_FALSE(written);
      EXPECT_EQ(written.error().Plain(), "write: " + errors::Reason(c.cause));
      EXPECT_EQ(stop.Cause(), c.cause);
      EXPECT_FALSE(out.Write("x") && out.Flush());  // nothing more is taken
      EXPECT_TRUE(err.Write("said\n"));
    }
    ::close(report);
    ::close(errPipe[1]);
    EXPECT_EQ(readAll(errPipe[0]), c.diagnostics);
    ::close(errPipe[0]);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
}

}  // namespace
