// The place of an error as a report shows it: the function's qualified name
// and the file's path in the source tree.
#include "errors/place.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "errors/error.h"

namespace {

// The signatures are those g++ and clang write for std::source_location; both
// compilers' spellings of one function read the same.
TEST(ErrorPlace, FunctionNameOfACompilerSignature) {
  struct Case {
    std::string signature;
    std::string name;
  };
  const std::vector<Case> cases = {
      {"errors::Status operations::detail::ConnectAndTrigger(model::State&, std::string_view)",
       "operations::detail::ConnectAndTrigger"},
      {"int main()", "main"},
      {"", ""},
      // Members: const, ref-qualified, static, constructors and destructors.
      {"int ns::A::get() const", "ns::A::get"},
      {"void ns::A::ref() &&", "ns::A::ref"},
      {"static void ns::A::st()", "ns::A::st"},
      {"ns::A::A(int)", "ns::A::A"},
      {"ns::A::~A()", "ns::A::~A"},
      // Operators, whose names hold brackets, blanks and "<".
      {"bool ns::A::operator()(int, int) const", "ns::A::operator()"},
      {"void ns::A::operator()()", "ns::A::operator()"},
      {"bool ns::A::operator<(const ns::A&) const", "ns::A::operator<"},
      {"ns::A& ns::A::operator<<(int)", "ns::A::operator<<"},
      {"auto ns::A::operator->()", "ns::A::operator->"},
      {"int ns::A::operator[](int)", "ns::A::operator[]"},
      {"ns::A::operator bool() const", "ns::A::operator bool"},
      {"ns::A::operator const char*() const", "ns::A::operator const char*"},
      {"ns::A::operator std::map<int, int>() const", "ns::A::operator std::map<int, int>"},
      {"static void* ns::A::operator new(size_t)", "ns::A::operator new"},
      {"std::string operator\"\"_w(const char*, size_t)", "operator\"\"_w"},
      // Templates: arguments in the return type and the name, the bound
      // arguments after it.
      {"std::map<T, std::vector<U> > ns::Box<T>::put(U, std::function<void(int)>) [with U = double; T = int]",
       "ns::Box<T>::put"},
      {"T ns::tf(T) [with T = int]", "ns::tf"},
      {"void ns::Pair<std::pair<int, int> >::swap()", "ns::Pair<std::pair<int, int> >::swap"},
      // Lambdas and what is local to a function.
      {"ns::lam()::<lambda(int)>", "ns::lam::<lambda>"},
      {"ns::lam()::<lambda(int)>::<lambda()>", "ns::lam::<lambda>::<lambda>"},
      {"ns::lam(int)::<lambda(auto:11)> [with auto:11 = int]", "ns::lam::<lambda>"},
      {"void ns::local()::L::m()", "ns::local::L::m"},
      // Anonymous namespaces, and a function that returns a function pointer.
      {"void ns::{anonymous}::anon(int)", "ns::{anonymous}::anon"},
      {"void {anonymous}::In::m() const", "{anonymous}::In::m"},
      {"void (* ns::getf(int))(int)", "ns::getf"},
      // clang's spellings.
      {"void (anonymous namespace)::In::m() const", "{anonymous}::In::m"},
      {"auto ns::(anonymous namespace)::T::f()::(anonymous class)::operator()(int) const",
       "ns::{anonymous}::T::f::<lambda>"},
      {"auto ns::lam()::(lambda at a.cpp:3:9)::operator()() const", "ns::lam::<lambda>"},
      {"void ns::h(X) [X = int]", "ns::h"},
      {"std::map<T, U> ns::Box<T>::put(U) [T = int, U = double]", "ns::Box<T>::put"},
      // Nothing it can read: kept as it is.
      {"void ns::broken(int", "void ns::broken(int"},
  };
  for (const Case& c : cases) EXPECT_EQ(errors::FunctionName(c.signature), c.name) << c.signature;
}

TEST(ErrorPlace, SourcePathIsRelativeToTheTree) {
  struct Case {
    std::string path, root, want;
  };
  const std::vector<Case> cases = {
      {"../src/operations/trigger.cpp", "../", "src/operations/trigger.cpp"},
      {"/home/op/tg/src/tool/init.cpp", "/home/op/tg/", "src/tool/init.cpp"},
      {"src/tool/init.cpp", "", "src/tool/init.cpp"},
      {"/usr/include/c++/12/expected", "/home/op/tg/", "/usr/include/c++/12/expected"},
  };
  for (const Case& c : cases) EXPECT_EQ(errors::SourcePath(c.path, c.root), c.want) << c.path;
}

TEST(ErrorPlace, DetailedFormShowsTheReadablePlace) {
  const auto err = [] { return errors::New("boom"); }();
  const int line = __LINE__ - 1;
  EXPECT_EQ(err.Detailed(),
            "boom:\n    {anonymous}::ErrorPlace_DetailedFormShowsTheReadablePlace_Test::TestBody::<lambda>\n"
            "        tests/errors/place_test.cpp:" +
                std::to_string(line));
}

}  // namespace
