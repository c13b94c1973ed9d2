#pragma once
// The service account's name as the account lookup understands it.
#include <string>

namespace varto::setup {

// The service manager takes a local account as ".\name", the account lookup
// knows no "." domain: a leading ".\" becomes `computer` + "\". Every other
// form ("name", "DOMAIN\name", "name@domain") is left as typed.
std::wstring AccountNameForLookup(const std::wstring& account, const std::wstring& computer);

// This computer's NetBIOS name. Throws runtime_error with the system's text.
std::wstring ComputerName();

}  // namespace varto::setup
