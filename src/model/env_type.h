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

// The warning line for an -env text that names no kind, or nothing for "",
// "k8s", "docker" and "embedded". The command line then leaves the kind
// empty, so detection decides.
std::optional<std::string> EnvTypeWarning(std::string_view text);

}  // namespace model
