/*
 * Runs logs::WriteAll on real descriptors: it returns 0 once the whole text is out, otherwise the
 * errno of the failed write.
 */
#include "logs/write_all.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Far more than a pipe holds: the writes come back short and must resume.
TEST(WriteAll, AWholeLargeTextArrivesThroughAPipe) {
  std::string text(1 << 20, 'x');
  // Varying letters (index 0 gets 'a', 4093 gets 'l') let the comparison notice swapped stretches,
  // not just a wrong length.
  for (size_t i = 0; i < text.size(); i += 4093) text[i] = static_cast<char>('a' + i % 26);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::string got;
  // The pipe must be drained during the write, or WriteAll would block once it is full. The loop
  // ends when the writing end is closed, hence the close before join.
  std::thread reader([&] {
    char buf[5000];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  });
  EXPECT_EQ(logs::WriteAll(fds[1], text), 0);
  ::close(fds[1]);
  reader.join();
  ::close(fds[0]);
  EXPECT_TRUE(got == text) << got.size();
}

TEST(WriteAll, AFailedWriteGivesItsErrno) {
  EXPECT_EQ(logs::WriteAll(-1, "x"), EBADF);
  EXPECT_EQ(logs::WriteAll(-1, ""), 0);  // nothing to write, nothing tried

  const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(readOnly, 0);
  EXPECT_EQ(logs::WriteAll(readOnly, "x"), EBADF);
  ::close(readOnly);

  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // By default SIGPIPE would kill the test process before EPIPE could be returned.
  auto* before = std::signal(SIGPIPE, SIG_IGN);
  EXPECT_EQ(logs::WriteAll(fds[1], "nobody reads"), EPIPE);
  std::signal(SIGPIPE, before);
  ::close(fds[1]);
}

}  // namespace
