/*
 * Pins the two text forms of an error: Plain joins the contexts from the outermost to the root
 * cause with ": ", while Detailed also gives the function, file and line where each was made.
 */
#include "errors/error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorForms, PlainChainsContextsDownToTheRootCause) {
  auto root = errors::Error::Foreign("exit status 1");
  auto inner = errors::Wrap(root, "inner");
  auto outer = errors::Wrapf(inner, "outer {}", 7);
  EXPECT_EQ(outer.Plain(), "outer 7: inner: exit status 1");
  // With no cause to wrap, the context stands alone, without a trailing colon.
  EXPECT_EQ(errors::Wrap(std::nullopt, "alone").Plain(), "alone");
  EXPECT_EQ(errors::Errorf("a{}b", 1).Plain(), "a1b");
  EXPECT_EQ(errors::Wrapf(std::nullopt, "x {}", "y").Plain(), "x y");
}

TEST(ErrorForms, WrapfKeepsALineEndOfTheContextBeforeTheColon) {
  auto e = errors::Wrapf(errors::New("cause"), "Error while reading tuning logs file\n");
  EXPECT_EQ(e.Plain(), "Error while reading tuning logs file\n: cause");
}

TEST(ErrorForms, DetailedShowsEveryPlaceAndEndsAtAForeignCause) {
  auto root = errors::Error::Foreign("exit status 1");
  auto inner = errors::New("inner");
  auto mid = errors::Wrap(inner, "mid");
  auto outer = errors::Wrap(errors::Wrap(root, "one"), "two");

  // The line that makes inner, four up with the blank one counted; mid is then line + 1 and outer
  // line + 2, so keep these statements together.
  const int line = __LINE__ - 4;
  // GCC's spelling of the unnamed namespace, then the class gtest builds from the suite and test
  // names; renaming the test changes it.
  const std::string function = "{anonymous}::ErrorForms_DetailedShowsEveryPlaceAndEndsAtAForeignCause_Test::TestBody";
  const std::string file = "tests/errors/error_test.cpp";
  EXPECT_EQ(mid.Detailed(),
            fmt::format("mid:\n    {0}\n        {1}:{2}\n  - inner:\n    {0}\n        {1}:{3}", function, file,
                        line + 1, line));

  // Both Wrap calls share a source line, so {2} serves twice; the foreign root has no place to
  // show.
  EXPECT_EQ(outer.Detailed(), fmt::format("two:\n    {0}\n        {1}:{2}\n  - one:\n    {0}\n        {1}:{2}\n"
                                          "  - exit status 1",
                                          function, file, line + 2));
}

TEST(ErrorForms, OsErrorReadsLikeTheSystemInterface) {
  EXPECT_EQ(errors::OsError("open", "/x/y", EACCES).Plain(), "open /x/y: permission denied");
  EXPECT_FALSE(errors::OsError("open", "/x", ENOENT).Ours());
}

}  // namespace
