#pragma once
// The whole-text rule over a text given in pieces: a NUL ends the text, and
// CR, LF and CR LF each become CR LF after every line, the last included.
// The pieces joined give what varto::WholeText gives for the whole.
#include <cstddef>
#include <string>
#include <string_view>

namespace varto::crypt {

class WholeTextStream {
 public:
  // Appends the normalized bytes of the piece to out.
  void Update(std::string_view bytes, std::string& out);
  // The same for the bytes of `text` from `from` on, where they stand.
  void UpdateInPlace(std::string& text, std::size_t from);
  // Ends the last line when it had no line end.
  void Finish(std::string& out);

 private:
  bool ended_ = false;    // a NUL was seen: the rest is not text
  bool afterCr_ = false;  // a LF right after a CR belongs to it
  bool inLine_ = false;   // a line has bytes but no line end yet
  std::string rest_;      // what UpdateInPlace must change
};

}  // namespace varto::crypt
