/*
 * Keeps the list of known servers as a text file in the state directory, one line per server:
 * "host:port", fingerprint and date, parted by single spaces. ReadKnownServers is strict: one bad
 * line refuses the whole file, and only a missing file counts as an empty list. RememberServer
 * reads the list, changes one entry and replaces the file through a partial one and a rename.
 */
#include "common/tls/known_servers.hpp"

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/base/path_helpers.hpp"
#include "common/base/text_case.hpp"
#include "common/base/text_number.hpp"
#include "common/base/utf8_path.hpp"
#include "common/config/certificate_pins.hpp"
#include "common/files/file_steps.hpp"
#include "common/files/local_files.hpp"
#include "common/files/staged_file.hpp"
#include "common/files/state_directory.hpp"

namespace varto {
namespace {

// Far more than any administrator's servers: a larger file is not ours.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

bool PlainName(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from looking negative and being taken
    // for control characters.
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  }
  return true;
}

// D.M.YYYY with a day, month and year that can be.
bool DateText(std::string_view text) {
  const std::size_t first = text.find('.');
  // With no first dot, `second` becomes npos too, so one test covers both.
  const std::size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return false;
  const auto day = ParseInt32(std::string(text.substr(0, first)));
  const auto month = ParseInt32(std::string(text.substr(first + 1, second - first - 1)));
  const std::string_view yearText = text.substr(second + 1);
  const auto year = ParseInt32(std::string(yearText));
  return day && month && year && yearText.size() == 4 && *day >= 1 && *day <= 31 && *month >= 1 &&
         *month <= 12 && *year >= 1970 && text.find('+') == std::string_view::npos &&
         text.find('-') == std::string_view::npos && text.find(' ') == std::string_view::npos;
}

// "host:port" with a whole port in 1-65535.
bool ServerName(std::string_view text) {
  // The last colon parts the port, so a host may contain colons itself: "::1:21" is host "::1" and
  // port 21.
  const std::size_t colon = text.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || !PlainName(text)) return false;
  const std::string_view digits = text.substr(colon + 1);
  if (digits.empty() || digits.size() > 5) return false;
  for (const char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  const auto port = ParseInt32(std::string(digits));
  return port && *port >= 1 && *port <= 65535;
}

// Turns a failure to open into KnownServersError, so callers get one error type that names the
// file.
std::string ReadWhole(const std::string& path) {
  UniqueFile file;
  try {
    file = OpenStagedFile(path, StagedAccess::Read);
  } catch (const std::runtime_error& error) {
    throw KnownServersError("Cannot read known-servers file " + path + ": " + error.what());
  }
  std::string bytes;
  std::vector<char> buffer(4096);
  while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file.get())) {
    bytes.append(buffer.data(), got);
    // Tested after each block, so an oversized file is given up at most 4096 bytes past the limit.
    if (bytes.size() > kMaxFileSize) {
      throw KnownServersError("Malformed known-servers file " + path + ": larger than 1 MiB");
    }
  }
  // fread returns 0 both at the end and on an error; only ferror tells a complete file from a
  // broken read.
  if (std::ferror(file.get()) != 0) {
    throw KnownServersError("Cannot read known-servers file " + path);
  }
  return bytes;
}

}  // namespace

std::string KnownServerName(const std::string& host, std::uint16_t port) {
  // Lower case makes one key of all spellings: "FTP.Example.com" and 21 give "ftp.example.com:21".
  return LowerCaseLatin(host) + ":" + std::to_string(port);
}

std::string KnownServersPath(const std::string& stateDir) {
  return stateDir + kPathSeparator + "known-servers";
}

std::map<std::string, KnownServer> ReadKnownServers(const std::string& stateDir) {
  const std::string path = KnownServersPath(stateDir);
  std::map<std::string, KnownServer> servers;
  // Whatever is at the name is read: only a missing file is an empty list.
  std::error_code error;
  // Does not follow links, so a link to nothing is not taken for a missing file; it goes on to
  // ReadWhole.
  const auto status = std::filesystem::symlink_status(Utf8Path(path), error);
  // Tested before `error`, which may be set for a missing file as well.
  if (status.type() == std::filesystem::file_type::not_found) return servers;
  if (error)
    throw KnownServersError("Cannot read known-servers file " + path + ": " + error.message());
  const std::string bytes = ReadWhole(path);
  std::size_t number = 0;
  std::size_t at = 0;
  while (at < bytes.size()) {
    ++number;
    const std::size_t end = bytes.find('\n', at);
    const std::string_view line =
        std::string_view(bytes).substr(at, end == std::string::npos ? end : end - at);
    at = end == std::string::npos ? bytes.size() : end + 1;
    const auto malformed = [&] {
      return KnownServersError("Malformed known-servers file " + path + ": line " +
                               std::to_string(number));
    };
    const std::size_t blank = line.find(' ');
    const std::size_t blank2 = blank == std::string_view::npos ? blank : line.find(' ', blank + 1);
    // The last line needs its LF too, so a file cut off in the middle of a line is refused instead
    // of half read.
    if (blank2 == std::string_view::npos || end == std::string::npos) throw malformed();
    const std::string_view name = line.substr(0, blank);
    const std::string_view sha = line.substr(blank + 1, blank2 - blank - 1);
    const std::string_view since = line.substr(blank2 + 1);
    const auto fingerprint = PinnedFingerprint(sha);
    // The fingerprint must already be in the form PinnedFingerprint returns; another spelling of
    // the same value is refused. So is a name that occurs twice, since it would be unclear which
    // entry holds.
    if (!ServerName(name) || !fingerprint || *fingerprint != sha || !DateText(since) ||
        servers.count(std::string(name)) != 0) {
      throw malformed();
    }
    servers[std::string(name)] = {std::string(sha), std::string(since)};
  }
  return servers;
}

// Adds the server or replaces its entry. The fingerprint and date are written as given, so the
// caller must pass them in the form ReadKnownServers accepts; otherwise the next read refuses the
// whole file.
void RememberServer(const std::string& stateDir, const std::string& name,
                    const KnownServer& server) {
  if (!ServerName(name)) throw std::runtime_error("Cannot remember server " + name);
  PrepareStateDirectory(stateDir);
  // A malformed file throws here, before anything is written, and so is not overwritten.
  auto servers = ReadKnownServers(stateDir);
  servers[name] = server;
  std::string text;
  for (const auto& [each, known] : servers) {
    text += each + " " + known.sha256 + " " + known.since + "\n";
  }
  const std::string path = KnownServersPath(stateDir);
  // Only we write in the folder: the name is ours.
  const std::string partial = path + ".new";
  UniqueFile file = OpenStagedFile(partial, StagedAccess::Write);
  WriteBytes(file.get(), text, partial);
  SyncFile(file.get(), partial);
  CloseFile(std::move(file), partial);
  // Comes last, once the partial file is written, synced and closed: an exception from an earlier
  // step leaves the old list in place.
  RenameOverFile(partial, path);
}

}  // namespace varto
