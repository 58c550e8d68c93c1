// How the simulated environment turns identifiers into file names and back
// from the escaped segments of request paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sim {

// Letters, digits and - _ . ~ stay; every other byte becomes %XX (upper-case
// hex). An asset ID such as "admin/portal" thus names the single file
// "admin%2Fportal" inside its folder, and no ID can climb out of it.
std::string FileNameOf(std::string_view id);

// Decodes %XX sequences of a path segment. '+' stays '+'. A '%' that is not
// followed by two hex digits makes the segment invalid.
std::optional<std::string> PercentDecode(std::string_view segment);

// Query values are decoded as a form would be: '+' is a blank, %XX a byte.
std::optional<std::string> QueryDecode(std::string_view value);

}  // namespace sim
