#include "common/ftp/ftp_control.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "common/base/secure_wipe.hpp"

namespace varto {

FtpControl::FtpControl(std::unique_ptr<TlsStream> stream) : stream_(std::move(stream)) {}

void FtpControl::Send(const std::string& line, const Deadline& deadline) {
  // A line end inside a name would smuggle in a command of its own.
  if (line.find_first_of("\r\n") != std::string::npos) {
    throw FtpReplyError("Command contains a line break");
  }
  // The line may carry the password: its copy is wiped once sent.
  std::string wire = line + "\r\n";
  const WipeAtExit wipeWire(wire);
  try {
    stream_->Write(wire, deadline);
  } catch (const NetworkError&) {
    // Part of a command may have gone: nothing after it would be understood.
    broken_ = true;
    throw;
  }
}

FtpReply FtpControl::Read(const Deadline& deadline) {
  std::array<char, 4096> buffer{};
  for (;;) {
    std::optional<FtpReply> reply;
    try {
      reply = reader_.Next();
    } catch (const BadReplyError&) {
      broken_ = true;
      throw;
    }
    if (reply) return std::move(*reply);
    std::size_t got = 0;
    try {
      got = stream_->Read(buffer, deadline);
    } catch (const NetworkError&) {
      // A reply cut off or never come: the next read would take it for the next one's.
      broken_ = true;
      throw;
    }
    if (got == 0) {
      broken_ = true;
      throw NetworkError("Connection closed by server");
    }
    reader_.Feed(std::string_view(buffer.data(), got));
  }
}

FtpReply FtpControl::Exchange(const std::string& line, std::initializer_list<int> accepted,
                              Milliseconds limit, const std::string& shown) {
  const Deadline deadline = Deadline::After(limit);
  Send(line, deadline);
  FtpReply reply = Read(deadline);
  Accept(reply, accepted, shown.empty() ? line : shown);
  return reply;
}

void Accept(const FtpReply& reply, std::initializer_list<int> accepted, const std::string& after) {
  if (std::find(accepted.begin(), accepted.end(), reply.code) == accepted.end()) {
    throw FtpReplyError("Unexpected reply to " + after + ": " + reply.Text(), reply.code, after);
  }
}

}  // namespace varto
