#include "platform/win/process_account.hpp"

#include "platform/win/unique_handle.hpp"

namespace varto::win {
namespace {

// The SID that the process token names as its user (TokenUser) or as the
// default owner of what it creates (TokenOwner).
std::vector<BYTE> TokenSid(TOKEN_INFORMATION_CLASS kind) {
  UniqueKernelObject token;
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.Put())) return {};
  DWORD size = 0;
  ::GetTokenInformation(token.Get(), kind, nullptr, 0, &size);
  std::vector<BYTE> buffer(size);
  if (size == 0 || !::GetTokenInformation(token.Get(), kind, buffer.data(), size, &size)) {
    return {};
  }
  const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                     : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
  const auto* first = static_cast<const BYTE*>(sid);
  return {first, first + ::GetLengthSid(sid)};
}

}  // namespace

ProcessAccount::ProcessAccount()
    : user_(TokenSid(TokenUser)), defaultOwner_(TokenSid(TokenOwner)) {}

bool ProcessAccount::Owns(PSID owner) {
  return owner != nullptr && Known() &&
         (::EqualSid(owner, user_.data()) ||
          (!defaultOwner_.empty() && ::EqualSid(owner, defaultOwner_.data())));
}

}  // namespace varto::win
