#pragma once
// A group box that holds its controls, as the designed window has it: their
// places are relative to it, Tab walks into it, and what they notify goes on
// to the window.
#include <windows.h>

namespace varto::setup {

// The window class "FTPVartoGroupBox"; its text is the caption in the frame.
void RegisterGroupBoxClass(HINSTANCE instance);
inline constexpr wchar_t kGroupBoxClass[] = L"FTPVartoGroupBox";

}  // namespace varto::setup
