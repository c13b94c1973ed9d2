#pragma once

namespace varto::win {

// The service's name and display name with the control manager, and the
// source of its event-log entries.
inline constexpr wchar_t kFileServiceName[] = L"FTPVartoFileService";

}  // namespace varto::win
