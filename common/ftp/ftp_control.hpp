#pragma once
// The command/reply layer of the FTP control connection: command lines out,
// whole replies in, each reply within a limit of its own.
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "common/ftp/ftp_reply.hpp"
#include "common/tls/tls_stream.hpp"

namespace varto {

// A reply outside the accepted set; its text names the command and the reply.
// Also a reply or command line the client cannot use, which has no code.
class FtpReplyError : public std::runtime_error {
 public:
  explicit FtpReplyError(const std::string& text) : std::runtime_error(text) {}
  FtpReplyError(const std::string& text, int code, std::string command)
      : std::runtime_error(text), code_(code), command_(std::move(command)) {}

  // The refused reply's code; 0 when there is none.
  int Code() const { return code_; }
  // What stands for the command in the text (the line, "PASS" for a
  // password, kGreeting for the server's greeting).
  const std::string& Command() const { return command_; }

 private:
  int code_ = 0;
  std::string command_;
};

class FtpControl {
 public:
  explicit FtpControl(std::unique_ptr<TlsStream> stream);

  TlsStream& Stream() { return *stream_; }

  // Sends the line with CR LF. Throws NetworkError.
  void Send(const std::string& line, const Deadline& deadline);

  // The next whole reply by the deadline, from what has arrived already or
  // from the connection: a server that trickles it does not stretch the
  // wait. Throws NetworkError on a timeout, a closed connection or a bad
  // reply (BadReplyError: too long, not a reply); after any of them, or a
  // Send that failed, the connection is Broken() and of no more use.
  FtpReply Read(const Deadline& deadline);
  bool Broken() const { return broken_; }

  // Send, then Read, both within `limit` from now; throws FtpReplyError when
  // the code is not accepted. `shown` stands for the command in errors (a
  // password is not shown).
  FtpReply Exchange(const std::string& line, std::initializer_list<int> accepted,
                    Milliseconds limit, const std::string& shown = {});

 private:
  std::unique_ptr<TlsStream> stream_;
  FtpReplyReader reader_;
  bool broken_ = false;
};

// What stands for the greeting, which answers the connection and no command.
inline constexpr char kGreeting[] = "connect";

// Throws FtpReplyError unless the reply's code is one of the accepted.
void Accept(const FtpReply& reply, std::initializer_list<int> accepted, const std::string& after);

}  // namespace varto
