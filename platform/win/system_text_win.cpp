#include "common/base/system_text.hpp"

#include "platform/win/wide_text.hpp"

namespace varto {
namespace {

constexpr unsigned kWireCodePage = 1250;

}  // namespace

std::string ToLogText(std::string_view utf8) { return win::ToCodePage(utf8, 1250); }

std::string ToWireText(std::string_view utf8) {
  std::string wire;
  // Text that is not UTF-8 ends in this error too.
  if (!win::ToCodePageExactly(utf8, kWireCodePage, wire)) {
    throw WireTextError("Name \"" + std::string(utf8) +
                        "\" has characters that Windows-1250 cannot hold");
  }
  return wire;
}

std::string FromWireText(std::string_view wire) { return win::FromCodePage(wire, kWireCodePage); }

}  // namespace varto
