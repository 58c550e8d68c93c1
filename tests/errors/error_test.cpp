#include "errors/error.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorForms, PlainChainsContextsDownToTheRootCause) {
  auto root = errors::Error::Foreign("exit status 1");
  auto inner = errors::Wrap(root, "inner");
  auto outer = errors::Wrapf(inner, "outer {}", 7);
  EXPECT_EQ(outer.Plain(), "outer 7: inner: exit status 1");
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

  int line = __LINE__ - 4;
  std::string d = mid.Detailed();
  std::string file = __FILE__;
  // "mid:\n    <function>\n        <file>:<line>\n  - inner:\n    ..."
  ASSERT_EQ(d.rfind("mid:\n    ", 0), 0u) << d;
  EXPECT_NE(d.find(fmt::format("\n        {}:{}\n  - inner:\n    ", file, line + 1)), std::string::npos) << d;
  EXPECT_NE(d.find(fmt::format("\n        {}:{}", file, line)), std::string::npos) << d;
  EXPECT_NE(d.back(), '\n');

  std::string o = outer.Detailed();
  EXPECT_EQ(o.substr(o.size() - std::string("\n  - exit status 1").size()), "\n  - exit status 1") << o;
  // Three blocks: two, one, the foreign cause.
  size_t blocks = 0;
  for (size_t p = 0; (p = o.find("\n  - ", p)) != std::string::npos; ++p) ++blocks;
  EXPECT_EQ(blocks, 2u);
}

TEST(ErrorForms, OsErrorReadsLikeTheSystemInterface) {
  EXPECT_EQ(errors::OsError("open", "/x/y", EACCES).Plain(), "open /x/y: permission denied");
  EXPECT_FALSE(errors::OsError("open", "/x", ENOENT).Ours());
}

}  // namespace
