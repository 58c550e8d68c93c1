// Reading the end-to-end cases that live as text files, one case a file:
// their names, their "key: value" header lines and the words in a value.
#pragma once

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

// The words of text, split at white space.
inline std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The test name of a case file: its stem with every '-' as '_'.
inline std::string CaseName(const std::filesystem::path& path) {
  std::string name = path.stem().string();
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

// A header line "key: value" as key and value (one blank after the colon
// dropped); where names the file for the error a line without a colon gives.
inline std::pair<std::string, std::string> HeaderField(const std::string& where, const std::string& line) {
  const size_t colon = line.find(':');
  if (colon == std::string::npos) throw std::runtime_error(where + ": bad line: " + line);
  std::string value = line.substr(colon + 1);
  if (!value.empty() && value[0] == ' ') value.erase(0, 1);
  return {line.substr(0, colon), value};
}

// Every case of tests/e2e/<folder>/*.txt in name order, each read by parse.
template <typename Parse>
auto LoadCases(const std::string& folder, Parse parse) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(TG_SOURCE_DIR) / "tests" / "e2e" / folder)) {
    if (entry.path().extension() == ".txt") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  std::vector<decltype(parse(files.front()))> all;
  for (const auto& f : files) all.push_back(parse(f));
  return all;
}

}  // namespace e2e
