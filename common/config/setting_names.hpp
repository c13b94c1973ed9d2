#pragma once
// The names of the settings and of the two modes. They are fixed texts of the
// system: the registry values (the config file on Linux), the key files and
// the log files carry them, and peers and people rely on them.

namespace varto {

// The two modes, as the cycles and the log files name them.
inline constexpr char kModeUp[] = "UP";
inline constexpr char kModeDown[] = "DOWN";

namespace setting {

// Lines of the assembled settings, each read from the key's value of the
// same name; Root and Archiv are read from values of other names (the table
// of load_settings.cpp names them).
inline constexpr char kRoot[] = "Root";
inline constexpr char kArchiv[] = "Archiv";
inline constexpr char kLogDirUp[] = "LogDirUp";
inline constexpr char kLogDirDown[] = "LogDirDown";
inline constexpr char kIntervalDown[] = "IntervalDown";
inline constexpr char kIntervalUp[] = "IntervalUp";
inline constexpr char kKeyFileUp[] = "KeyFileUp";
inline constexpr char kKeyFileDown[] = "KeyFileDown";
inline constexpr char kTargetDir[] = "TargetDir";
inline constexpr char kMessageDir[] = "MessageDir";
inline constexpr char kLogSizeUp[] = "LogSizeUp";
inline constexpr char kLogSizeDown[] = "LogSizeDown";
inline constexpr char kLogFileNotFoundDown[] = "LogFileNotFoundDown";
inline constexpr char kLogFileNotFoundUp[] = "LogFileNotFoundUp";
// "1": each upload is stored as <name>.part, then renamed to <name>.
inline constexpr char kUploadTempNameUp[] = "UploadTempNameUp";
// Seconds since its last change before a file may go: its writer may reopen it.
inline constexpr char kMinFileAgeUp[] = "MinFileAgeUp";
// The service's own folder: the servers trusted on first use. Empty: the
// platform's (state_directory.hpp).
inline constexpr char kStateDir[] = "StateDir";
// How the server's certificate is judged: "tofu" (empty too), "strict" or
// "warn" (server_trust.hpp).
inline constexpr char kCertificateCheck[] = "CertificateCheck";
// How many log files of the mode stay when a new one begins; 0 or none: all.
inline constexpr char kLogFilesKeepUp[] = "LogFilesKeepUp";
inline constexpr char kLogFilesKeepDown[] = "LogFilesKeepDown";
// How many connections of the mode work at once, 1 to 8; none: 1.
inline constexpr char kTransfersUp[] = "TransfersUp";
inline constexpr char kTransfersDown[] = "TransfersDown";

// Whether a mode has all its settings: "1" or "0".
inline constexpr char kDoUp[] = "DoUp";
inline constexpr char kDoDown[] = "DoDown";

// A key file's lines, as the connection test reads them.
inline constexpr char kHost[] = "Host";
inline constexpr char kPort[] = "Port";
inline constexpr char kUser[] = "User";
inline constexpr char kPswd[] = "Pswd";
// The SHA-256 of a server certificate the server must show; several lines
// for a change of certificate.
inline constexpr char kCertSha256[] = "CertSha256";

// In the settings, a key file's lines carry the prefix of its mode.
inline constexpr char kPrefixUp[] = "Up";
inline constexpr char kPrefixDown[] = "Down";
inline constexpr char kUpHost[] = "UpHost";
inline constexpr char kUpPort[] = "UpPort";
inline constexpr char kUpUser[] = "UpUser";
inline constexpr char kUpPswd[] = "UpPswd";
inline constexpr char kDownHost[] = "DownHost";
inline constexpr char kDownPort[] = "DownPort";
inline constexpr char kDownUser[] = "DownUser";
inline constexpr char kDownPswd[] = "DownPswd";

}  // namespace setting

// The key's values whose names are not those of their settings lines.
namespace config_value {

inline constexpr char kRootDirUp[] = "RootDirUp";
inline constexpr char kArchivDirUp[] = "ArchivDirUp";
// The service program's path; not a settings line.
inline constexpr char kService[] = "Service";

}  // namespace config_value

}  // namespace varto
