// The kind of environment the agent runs in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace model {

class EnvType {
 public:
  EnvType() = default;
  explicit EnvType(std::string value) : value_(std::move(value)) {}
  const std::string& Value() const { return value_; }
  bool Empty() const { return value_.empty(); }
  // "Kubernetes", "Docker", "Embedded", else "Auto detect".
  std::string String() const;
  friend bool operator==(const EnvType&, const EnvType&) = default;

 private:
  std::string value_;
};

inline const EnvType kK8s{"k8s"};
inline const EnvType kDocker{"docker"};
inline const EnvType kEmbedded{"embedded"};

// Turns the -env option's text into a kind; an unknown text is reported on
// standard output and gives the empty kind, so detection decides.
EnvType ConvertEnvType(std::string_view text);

// The line ConvertEnvType prints for a text it does not know, or nothing for
// "", "k8s", "docker" and "embedded"; for callers that collect output instead
// of printing it.
std::optional<std::string> EnvTypeWarning(std::string_view text);

}  // namespace model
