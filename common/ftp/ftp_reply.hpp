#pragma once
// FTP replies (RFC 959): "ddd text", or "ddd-text" ... "ddd text" spanning
// lines; the pure parsing below the client's operations.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/tls/tls_stream.hpp"

namespace varto {

// The server's replies cannot be read any further: the control connection is
// of no more use.
class BadReplyError : public NetworkError {
 public:
  using NetworkError::NetworkError;
};

struct FtpReply {
  int code = 0;
  std::vector<std::string> lines;  // without line ends, the code lines included

  // The reply as one text for error messages: its lines joined by blanks,
  // quoted as server text is (QuotedServerText: bounded, controls escaped).
  std::string Text() const;
};

// Gathers replies from the bytes of the control connection, however they
// are split across reads. Throws BadReplyError for a line that is not a reply
// line, a line longer than kMaxLineLength or a reply of more than
// kMaxReplyBytes bytes, line ends included.
class FtpReplyReader {
 public:
  static constexpr std::size_t kMaxLineLength = 8192;
  static constexpr std::size_t kMaxReplyBytes = std::size_t{64} * 1024;

  void Feed(std::string_view bytes);
  // The next complete reply, when one has arrived.
  std::optional<FtpReply> Next();

 private:
  std::optional<std::string> NextLine();

  std::string pending_;
  FtpReply partial_;
  std::size_t partialBytes_ = 0;
};

// The data port of a 227 reply: six numbers h1,h2,h3,h4,p1,p2 each 0-255,
// port p1 * 256 + p2 (the host is not used). nullopt when the reply holds no
// such numbers or the port is 0.
std::optional<std::uint16_t> ParsePasvPort(std::string_view reply);

// The directory of a 257 reply: the text between its first two double
// quotes; a reply without them gives its first word after the code.
std::string ParsePwdDirectory(std::string_view reply);

}  // namespace varto
