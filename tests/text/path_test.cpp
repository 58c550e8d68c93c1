#include "text/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each row: a path, what follows its last slash, and what precedes it.
TEST(PathText, SplitsAtTheLastSlash) {
  struct Row {
    std::string path, base, directory;
  };
  const Row rows[] = {
      {"", "", "."},
      {"report.csv", "report.csv", "."},
      {"/report.csv", "report.csv", "/"},
      {"/", "", "/"},
      {"out/report.csv", "report.csv", "out"},
      {"/tmp/a/b.csv", "b.csv", "/tmp/a"},
      {"out/", "", "out"},
      {"a//b", "b", "a/"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(text::BaseName(r.path), r.base);
    EXPECT_EQ(text::DirectoryOf(r.path), r.directory);
  }
}

}  // namespace
