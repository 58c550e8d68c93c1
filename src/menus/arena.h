// Every screen of a run is owned by one arena that lives as long as the stage
// loop; screens and handlers refer to each other by plain pointers, so the
// cycles between screens need no reference counting and nothing leaks.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "model/interfaces.h"

namespace menus {

class Arena {
 public:
  template <typename T, typename... Args>
  T* Make(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = owned.get();
    stages_.push_back(std::move(owned));
    return raw;
  }

 private:
  std::vector<std::unique_ptr<model::MenuStage>> stages_;
};

}  // namespace menus
