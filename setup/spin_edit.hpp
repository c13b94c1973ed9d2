#pragma once
// A spin edit: an edit with an up-down control at its right edge, the two
// together as wide as the designed control.
#include <windows.h>

#include "setup/window_layout.hpp"

namespace varto::setup {

class SpinEdit {
 public:
  SpinEdit() = default;
  SpinEdit(HWND parent, const ControlDesign& design, HFONT font);

  HWND Edit() const { return edit_; }
  // The text as a whole number; the minimum when it is none.
  int Value() const;
  // Clamped to the range; the edit's change notice follows.
  void SetValue(int value);
  // A typed value out of range is brought into it (when the edit loses the
  // focus).
  void ClampTyped();

 private:
  HWND edit_ = nullptr;
  HWND buttons_ = nullptr;
  SpinRange range_{};
};

}  // namespace varto::setup
