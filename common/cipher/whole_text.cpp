/*
 * Feeds the bytes to the library's whole-text stream in one piece; Update and Finish both append
 * to the same string, so Finish must come last.
 */
#include "common/cipher/whole_text.hpp"

#include "crypt/whole_text_stream.hpp"

namespace varto {

std::string WholeText(std::string_view fileBytes) {
  crypt::WholeTextStream stream;
  std::string whole;
  whole.reserve(fileBytes.size() + 2);
  stream.Update(fileBytes, whole);
  stream.Finish(whole);
  return whole;
}

}  // namespace varto
