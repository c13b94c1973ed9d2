// libFuzzer target: the control connection's reply reader and the PASV and
// PWD parsers take any bytes a server may send.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/ftp/ftp_reply.hpp"
#include "common/tls/tls_stream.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The first byte decides how the rest is cut into reads.
  const std::size_t piece = size == 0 ? 1 : static_cast<std::size_t>(data[0] % 17) + 1;
  varto::FtpReplyReader reader;
  try {
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
      reader.Feed(bytes.substr(at, piece));
      while (const auto reply = reader.Next()) {
        if (reply->code < 0 || reply->code > 999 || reply->lines.empty()) __builtin_trap();
        varto::ParsePasvPort(reply->lines.front());
        varto::ParsePwdDirectory(reply->lines.front());
      }
    }
  } catch (const varto::NetworkError&) {
    // A refused reply is an answer too.
  }
  varto::ParsePasvPort(bytes);
  varto::ParsePwdDirectory(bytes);
  return 0;
}
