// The YAML block form in which the event report lists metrics and attack
// types: one "- " entry per line, "[]" for an empty list, a line feed after
// every line, never a folded line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "model/tuning.h"

namespace model {

// "- SQL Injection\n- Cross Site Scripting\n"; "[]\n" when empty.
void AppendYamlList(std::string& out, const std::vector<std::string>& items);
// "- metric: urls\n  count: 4\n" per metric; "[]\n" when empty.
void AppendYamlMetrics(std::string& out, const std::vector<Metric>& metrics);
// A scalar plain where YAML reads it back as this very text, double-quoted
// otherwise (a text that would read as a number, boolean or null, or that
// holds characters a plain scalar cannot carry).
void AppendYamlScalar(std::string& out, std::string_view s);

}  // namespace model
