#pragma once
// The account the process runs under, as the owner of what it makes: the
// token's user, and the token's default owner (LocalSystem and elevated
// administrators create objects owned by BUILTIN\Administrators, not by
// the user).
#include <windows.h>

#include <vector>

namespace varto::win {

class ProcessAccount {
 public:
  ProcessAccount();

  // False when the token could not be read: nothing is then ours.
  [[nodiscard]] bool Known() const { return !user_.empty(); }
  // The token's user.
  [[nodiscard]] PSID User() { return user_.data(); }
  // Whether an object of this owner is ours.
  [[nodiscard]] bool Owns(PSID owner);

 private:
  std::vector<BYTE> user_;
  std::vector<BYTE> defaultOwner_;
};

}  // namespace varto::win
