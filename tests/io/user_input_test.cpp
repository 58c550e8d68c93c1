// The operator's answers: one reader for the whole run, trimmed lines, the
// prompt on standard error, and the fatal stop at the end of input.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "io/console.h"
#include "logs/write_all.h"
#include "support/recording_output.h"

namespace {

// A pipe already holding text; the writing end is closed when closeWriter.
int pipeWith(const std::string& text, bool closeWriter = true) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  if (logs::WriteAll(fds[1], text) != 0) return -1;
  if (closeWriter) ::close(fds[1]);
  return fds[0];
}

// Answers that arrive at once (typed ahead, or piped from a file) are all
// kept for the prompts that follow, each trimmed at both ends.
TEST(GetUserInput, TypedAheadAnswersAreKeptAndTrimmed) {
  std::string longAnswer(5000, 'x');  // longer than one read of the buffer
  int in = pipeWith("  2 \n\tabc\r\n\n \t \n" + longAnswer + "\nlast\n");
  ASSERT_GE(in, 0);
  io::Console console(in);
  std::vector<std::string> answers;
  for (int i = 0; i < 6; ++i) answers.push_back(console.GetUserInput(""));
  EXPECT_EQ(answers, (std::vector<std::string>{"2", "abc", "", "", longAnswer, "last"}));
  ::close(in);
}

TEST(GetUserInput, PromptGoesToStandardErrorUnchanged) {
  int in = pipeWith("1\n");
  int captured[2];
  ASSERT_EQ(::pipe(captured), 0);
  int savedErr = ::dup(2);
  ::dup2(captured[1], 2);
  std::string answer;
  {
    io::Console console(in);
    answer = console.GetUserInput("Choose an option: ");
  }
  ::dup2(savedErr, 2);
  ::close(savedErr);
  ::close(captured[1]);
  char buf[256];
  ssize_t n = ::read(captured[0], buf, sizeof buf);
  ::close(captured[0]);
  ::close(in);
  EXPECT_EQ(answer, "1");
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "Choose an option: ");
}

// The screen is pushed out before the prompt, and the prompt right after it,
// so the operator sees both before the tool waits.
TEST(GetUserInput, PromptGoesThroughTheOutputPortAfterTheScreen) {
  RecordingOutput out;
  int in = pipeWith("1\n");
  ASSERT_GE(in, 0);
  {
    io::Console console(out, in);
    EXPECT_EQ(console.GetUserInput("> "), "1");
  }
  ::close(in);
  using ports::Stream;
  const std::string flush(RecordingOutput::kFlush);
  EXPECT_EQ(out.events, (std::vector<std::pair<Stream, std::string>>{
                            {Stream::Out, flush}, {Stream::Err, "> "}, {Stream::Err, flush}}));
}

class GetUserInputDeath : public testing::Test {
 protected:
  // Re-run the test binary for each death: background threads of earlier
  // tests must not be copied into the dying child.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

struct EofCase {
  const char* input;
  int answersBefore;
};

TEST_F(GetUserInputDeath, EndOfInputBeforeLineEndIsFatal) {
  for (const EofCase& c : {EofCase{"", 0}, EofCase{"partial", 0}, EofCase{"one\npartial", 1}}) {
    EXPECT_EXIT(
        {
          io::Console console(pipeWith(c.input));
          for (int i = 0; i < c.answersBefore; ++i) console.GetUserInput("");
          console.GetUserInput("> ");
          ::_exit(0);
        },
        testing::ExitedWithCode(1), "Can't read user answer EOF")
        << "input: " << c.input;
  }
}

TEST_F(GetUserInputDeath, ReadErrorIsFatalWithTheReason) {
  EXPECT_EXIT(
      {
        io::Console console(::open("/", O_RDONLY | O_DIRECTORY));
        console.GetUserInput("> ");
        ::_exit(0);
      },
      testing::ExitedWithCode(1), "Can't read user answer read /dev/fd/[0-9]+: is a directory");
}

}  // namespace
