/*
 * Redirects the key path through the environment while an object lives, then puts back the earlier
 * path; nested overrides must therefore end in reverse order.
 */
#pragma once
#include <string>

#include "crypt/key_location.hpp"
#include "tests/unit/test_platform.hpp"

namespace varto::test {

// Points VARTOCRPT_KEY at another file for the scope.
class KeyFileOverride {
 public:
  explicit KeyFileOverride(const std::string& path) : saved_(crypt::KeyPathFromEnvironment()) {
    SetEnvironmentValue("VARTOCRPT_KEY", path);
  }
  ~KeyFileOverride() { SetEnvironmentValue("VARTOCRPT_KEY", saved_); }
  // A copy would restore the saved path a second time, at a moment of its own.
  KeyFileOverride(const KeyFileOverride&) = delete;
  KeyFileOverride& operator=(const KeyFileOverride&) = delete;

 private:
  std::string saved_;
};

}  // namespace varto::test
