#pragma once
#include <windows.h>

namespace varto::setup {

// A window class of ours on the face colour, with the arrow cursor.
inline void RegisterFaceClass(HINSTANCE instance, const wchar_t* name, WNDPROC procedure) {
  WNDCLASSEXW type{};
  type.cbSize = sizeof type;
  type.lpfnWndProc = procedure;
  type.hInstance = instance;
  type.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  type.hbrBackground = ::GetSysColorBrush(COLOR_BTNFACE);
  type.lpszClassName = name;
  ::RegisterClassExW(&type);
}

}  // namespace varto::setup
