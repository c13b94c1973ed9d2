/*
 * Draws an etched frame with a caption and hands what its child controls send on to its own
 * parent, so one window procedure serves them all. The font from WM_SETFONT is stored as a window
 * property; Paint asks for it with WM_GETFONT, and WM_NCDESTROY removes it.
 */
#include "setup/group_box.hpp"

#include <string>

#include "platform/win/unique_handle.hpp"
#include "setup/window_class.hpp"
#include "setup/window_dpi.hpp"
#include "setup/window_layout.hpp"

namespace varto::setup {
namespace {

void Paint(HWND box) {
  const win::Painting painting(box);
  const HDC dc = painting.Dc();
  const auto font = reinterpret_cast<HFONT>(::SendMessageW(box, WM_GETFONT, 0, 0));
  const win::Selection selected(dc, font);
  std::wstring caption(static_cast<std::size_t>(::GetWindowTextLengthW(box)) + 1, L'\0');
  caption.resize(static_cast<std::size_t>(
      ::GetWindowTextW(box, caption.data(), static_cast<int>(caption.size()))));
  SIZE text{};
  ::GetTextExtentPoint32W(dc, caption.c_str(), static_cast<int>(caption.size()), &text);
  RECT frame{};
  ::GetClientRect(box, &frame);
  // The frame's top edge runs through the middle of the caption: text 16 pixels high puts it at 8.
  // The caption is drawn afterwards, so its background covers the line behind it.
  frame.top = text.cy / 2;
  ::DrawEdge(dc, &frame, EDGE_ETCHED, BF_RECT);
  ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
  ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
  // The caption 8 pixels in at 96 DPI.
  ::TextOutW(dc, Scaled(8, DpiOf(box)), 0, caption.c_str(), static_cast<int>(caption.size()));
}

LRESULT CALLBACK GroupBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_DRAWITEM:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORBTN:
    case WM_VSCROLL:
      // The parent's answer must be returned: for the WM_CTLCOLOR messages it is the brush the
      // control paints with.
      return ::SendMessageW(::GetParent(box), message, wParam, lParam);
    case WM_SETFONT:
      ::SetPropW(box, L"FTPVartoFont", reinterpret_cast<HANDLE>(wParam));
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(::GetPropW(box, L"FTPVartoFont"));
    case WM_PAINT:
      Paint(box);
      return 0;
    case WM_NCDESTROY:
      ::RemovePropW(box, L"FTPVartoFont");
      break;
    default:
      break;
  }
  return ::DefWindowProcW(box, message, wParam, lParam);
}

}  // namespace

void RegisterGroupBoxClass(HINSTANCE instance) {
  RegisterFaceClass(instance, kGroupBoxClass, &GroupBoxProc);
}

}  // namespace varto::setup
