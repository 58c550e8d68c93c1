#include "tuning/fixed_host.h"

#include <cstdlib>

namespace tuning {

errors::Status FixedHost::Find() {
  if (!host_.empty()) return {};
  // Only the embedded set-up gets here, at the first operation that needs
  // the service; the variable is never read at start.
  const char* fromEnv = std::getenv("TUNING_HOST");
  host_ = fromEnv != nullptr ? fromEnv : "";
  if (host_.empty()) return errors::Fail(errors::New("TUNING_HOST is not set"));
  return {};
}

}  // namespace tuning
