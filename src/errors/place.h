// Where an error was made, written for a person reading a report: the
// function's qualified name alone and the source file relative to the source
// tree, as "operations::detail::ConnectAndTrigger" and
// "src/operations/connect.cpp:24". The compiler hands over the whole
// signature ("errors::Status operations::detail::ConnectAndTrigger(
// model::State&, std::string_view)") and the path the build gave the
// compiler ("../src/operations/connect.cpp", or an absolute one), which say
// more than anyone needs and differ from build to build.
#pragma once

#include <string>
#include <string_view>

namespace errors {

// The qualified name of the function in a compiler's function signature,
// without return type, specifiers, parameters, qualifiers and the
// "[with T = ...]" of a template: "ns::Box<T>::put", "ns::A::operator()",
// "ns::A::operator bool", "ns::{anonymous}::helper", and a lambda as
// "ns::f::<lambda>". A text it cannot read comes back as it is.
std::string FunctionName(std::string_view signature);

// path without the leading root when it starts with it; otherwise as it is.
std::string SourcePath(std::string_view path, std::string_view root);

// The source tree's root as the build spelled the paths of this program's
// files ("../", "/home/x/tarn-gate-tuning-tool/" or ""), taken from the path
// of this module's own file; empty, so that paths stay whole, when that path
// does not end as expected.
std::string_view SourceRoot();

}  // namespace errors
