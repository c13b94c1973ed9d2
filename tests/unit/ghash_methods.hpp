#pragma once
// The GHASH methods a test can run on this processor.
#include <vector>

#include "crypt/ghash.hpp"

namespace varto::test {

// The portable method always; carry-less multiplication where it runs.
inline std::vector<crypt::GhashMethod> GhashMethodsHere() {
  std::vector<crypt::GhashMethod> methods{crypt::GhashMethod::kPortable};
  if (crypt::FastestGhashMethod() == crypt::GhashMethod::kCarryless) {
    methods.push_back(crypt::GhashMethod::kCarryless);
  }
  return methods;
}

inline const char* GhashMethodName(crypt::GhashMethod method) {
  return method == crypt::GhashMethod::kPortable ? "portable" : "carry-less";
}

}  // namespace varto::test
