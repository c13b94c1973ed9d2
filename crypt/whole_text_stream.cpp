#include "crypt/whole_text_stream.hpp"

#include "crypt/byte_scan.hpp"

namespace varto::crypt {

// One pass over the bytes; runs that need no change (CR LF pairs included)
// are copied whole, as texts are mostly made of them.
void WholeTextStream::Update(std::string_view bytes, std::string& out) {
  if (ended_ || bytes.empty()) return;
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* at = begin;
  if (afterCr_ && *at == '\n') ++at;
  afterCr_ = false;
  const char* run = at;
  while (at < end) {
    at = SkipBytesAbove(at, end, '\r');
    if (at == end) break;
    const char c = *at;
    if (c > '\r' || (c != '\r' && c != '\n' && c != '\0')) {
      ++at;
    } else if (c == '\r' && at + 1 < end && at[1] == '\n') {
      at += 2;
    } else if (c == '\0') {
      ended_ = true;
      break;
    } else {
      out.append(run, at).append("\r\n");
      // A LF that opens the next piece belongs to this CR.
      afterCr_ = c == '\r' && at + 1 == end;
      run = ++at;
    }
  }
  out.append(run, at);
  if (at > begin) inLine_ = at[-1] != '\n' && at[-1] != '\r';
}

void WholeTextStream::Finish(std::string& out) {
  if (inLine_) out.append("\r\n");
  inLine_ = false;
}

}  // namespace varto::crypt
