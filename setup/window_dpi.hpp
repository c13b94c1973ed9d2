#pragma once
// The dots an inch of the screen a window of ours is on.
#include <windows.h>

namespace varto::setup {

// The window's own DPI where Windows keeps one for each monitor (Windows 10
// 1607 and later), else the screen's; 96 when neither answers.
int DpiOf(HWND window);

}  // namespace varto::setup
