#include "errors/place.h"

#include <source_location>

namespace errors {
namespace {

bool identifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool operatorSymbol(char c) { return std::string_view("+-*/%^&|~!=<>,").find(c) != std::string_view::npos; }

// The index just past the bracket that closes the one at open; npos when it
// is not closed. Only the kind of bracket at open is counted.
size_t pastClosing(std::string_view s, size_t open) {
  const char opening = s[open];
  const char closing = opening == '(' ? ')' : opening == '<' ? '>' : opening == '[' ? ']' : '}';
  int depth = 0;
  for (size_t i = open; i < s.size(); ++i) {
    if (s[i] == opening) ++depth;
    if (s[i] == closing && --depth == 0) return i + 1;
  }
  return std::string_view::npos;
}

// "operator" as a word of its own at i.
bool operatorAt(std::string_view s, size_t i) {
  constexpr std::string_view kWord = "operator";
  if (s.substr(i, kWord.size()) != kWord) return false;
  if (i > 0 && identifierChar(s[i - 1])) return false;
  return i + kWord.size() == s.size() || !identifierChar(s[i + kWord.size()]);
}

// The index just past the name of the operator that starts at i: "operator()",
// "operator<<=", "operator new", "operator const char*", "operator\"\"_w".
size_t pastOperatorName(std::string_view s, size_t i) {
  size_t j = i + std::string_view("operator").size();
  if (s.substr(j, 2) == "()" || s.substr(j, 2) == "[]") return j + 2;
  if (j < s.size() && operatorSymbol(s[j])) {
    while (j < s.size() && operatorSymbol(s[j])) ++j;
    return j;
  }
  // A conversion, new, delete or a literal suffix: up to the parameter list,
  // past the template arguments of the type.
  while (j < s.size() && s[j] != '(') {
    if (s[j] == '<') {
      const size_t past = pastClosing(s, j);
      if (past == std::string_view::npos) return s.size();
      j = past;
    } else {
      ++j;
    }
  }
  return j;
}

std::string nameIn(std::string_view s) {
  constexpr std::string_view kLambda = "<lambda(";
  std::string name;
  size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (operatorAt(s, i)) {
      const size_t past = pastOperatorName(s, i);
      name.append(s.substr(i, past - i));
      i = past;
    } else if (c == ' ') {
      // What stood before was the return type or a specifier ("static").
      name.clear();
      ++i;
    } else if (s.substr(i, kLambda.size()) == kLambda) {
      const size_t params = pastClosing(s, i + kLambda.size() - 1);
      if (params == std::string_view::npos || params >= s.size() || s[params] != '>') return std::string(s);
      name += "<lambda>";
      i = params + 1;
    } else if (c == '<' || c == '[' || c == '{') {
      // Template arguments, "{anonymous}": part of the name, blanks and all.
      const size_t past = pastClosing(s, i);
      if (past == std::string_view::npos) return std::string(s);
      name.append(s.substr(i, past - i));
      i = past;
    } else if (c == '(') {
      const size_t past = pastClosing(s, i);
      if (past == std::string_view::npos) return std::string(s);
      const std::string_view inside = s.substr(i + 1, past - i - 2);
      // clang's spelling of what g++ calls "{anonymous}" and "<lambda(...)>":
      // "(anonymous namespace)::f", "f()::(anonymous class)::operator()()".
      if (inside == "anonymous namespace") {
        name += "{anonymous}";
        i = past;
        continue;
      }
      constexpr std::string_view kCall = "::operator()";
      if ((inside == "anonymous class" || inside.starts_with("lambda at ")) && s.substr(past, kCall.size()) == kCall) {
        name += "<lambda>";
        i = past + kCall.size();
        continue;
      }
      // "void (* ns::handler(int))(int)": a function that returns a pointer
      // to a function has its name inside the parentheses.
      if (!inside.empty() && (inside[0] == '*' || inside[0] == '&')) {
        const size_t declared = inside.find_first_not_of("*& ");
        return declared == std::string_view::npos ? std::string(s) : nameIn(inside.substr(declared));
      }
      // The parameters. A name goes on after them only for what is local to
      // the function ("ns::f()::<lambda(int)>", "ns::f()::Local::m()");
      // otherwise qualifiers follow ("const", "&&", "noexcept").
      if (s.substr(past, 2) != "::") return name;
      name += "::";
      i = past + 2;
    } else {
      name += c;
      ++i;
    }
  }
  return name;
}

}  // namespace

std::string FunctionName(std::string_view signature) {
  std::string_view s = signature;
  // "T ns::f(T) [with T = int]" (g++) or "T ns::f(T) [T = int]" (clang):
  // the template arguments bound.
  if (const size_t bound = s.rfind(" ["); bound != std::string_view::npos && s.ends_with(']') &&
                                          s.find(" = ", bound) != std::string_view::npos) {
    s = s.substr(0, bound);
  }
  std::string name = nameIn(s);
  return name.empty() ? std::string(signature) : name;
}

std::string SourcePath(std::string_view path, std::string_view root) {
  if (path.starts_with(root)) path.remove_prefix(root.size());
  return std::string(path);
}

std::string_view SourceRoot() {
  static const std::string_view root = [] {
    constexpr std::string_view kThisFile = "src/errors/place.cpp";
    std::string_view path = std::source_location::current().file_name();
    // A build that wrote the path some other way keeps every path as it is.
    return path.ends_with(kThisFile) ? path.substr(0, path.size() - kThisFile.size()) : std::string_view();
  }();
  return root;
}

}  // namespace errors
