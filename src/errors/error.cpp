/*
 * Builds errors as immutable nodes, each holding its message, its place and, by value, the error
 * it wraps. New and Wrap go through Make and record a place; OsError goes through Foreign and has
 * none. Plain and Detailed walk the chain from the outermost error towards its root cause, and
 * Detailed stops early at a foreign one.
 */
#include "errors/error.h"

#include <cctype>
#include <cstring>

#include "errors/place.h"

namespace errors {

// Held through a shared pointer to const, so copies of an Error share one node and wrapping copies
// no chain.
struct Error::Node {
  std::string message;
  std::optional<Error> cause;
  bool ours = true;
  // As the compiler wrote them (static texts); made readable only when the
  // detailed form is asked for, since most errors are only ever shown plain.
  const char* function = "";
  const char* file = "";
  unsigned line = 0;
};

Error Error::Foreign(std::string text) {
  Error e;
  e.node_ = std::make_shared<const Node>(Node{std::move(text), std::nullopt, false, "", "", 0});
  return e;
}

Error Error::Make(std::string message, std::optional<Error> cause, const std::source_location& where) {
  Error e;
  e.node_ = std::make_shared<const Node>(
      Node{std::move(message), std::move(cause), true, where.function_name(), where.file_name(), where.line()});
  return e;
}

const std::string& Error::Message() const { return node_->message; }
// The pointer leads into this error's node and holds only while some Error keeps that node alive.
const Error* Error::Cause() const { return node_->cause ? &*node_->cause : nullptr; }
bool Error::Ours() const { return node_->ours; }

std::string Error::Plain() const {
  std::string out = node_->message;
  for (const Error* c = Cause(); c != nullptr; c = c->Cause()) {
    out += ": ";
    out += c->Message();
  }
  return out;
}

std::string Error::Detailed() const {
  std::string out;
  bool first = true;
  for (const Error* e = this; e != nullptr; e = e->Cause()) {
    if (!first) out += "\n  - ";
    first = false;
    if (!e->Ours()) {
      out += e->Message();
      break;
    }
    out += fmt::format("{}:\n    {}\n        {}:{}", e->node_->message, FunctionName(e->node_->function),
                       SourcePath(e->node_->file, SourceRoot()), e->node_->line);
  }
  return out;
}

Error New(std::string message, std::source_location where) {
  return Error::Make(std::move(message), std::nullopt, where);
}

Error Wrap(const std::optional<Error>& err, std::string message, std::source_location where) {
  return Error::Make(std::move(message), err, where);
}

std::string Reason(int errnum) {
  std::string r = std::strerror(errnum);
  // tolower takes an unsigned char value or EOF, so a possibly negative char is converted first;
  // "Permission denied" becomes "permission denied".
  if (!r.empty()) r[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(r[0])));
  return r;
}

Error OsError(std::string_view op, std::string_view path, int errnum) {
  return Error::Foreign(fmt::format("{} {}: {}", op, path, Reason(errnum)));
}

Error OsError(std::string_view op, int errnum) { return Error::Foreign(fmt::format("{}: {}", op, Reason(errnum))); }

}  // namespace errors
