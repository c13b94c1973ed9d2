#pragma once
// A spin edit: an edit with an up-down control at its right edge, the two
// together as wide as the designed control.
#include <windows.h>

#include "setup/window_layout.hpp"

namespace varto::setup {

class SpinEdit {
 public:
  SpinEdit() = default;
  // Made where the window places it (Place).
  SpinEdit(HWND parent, ControlId id);

  HWND Edit() const { return edit_; }
  // The edit and its up-down side by side, the two filling PLACE; the
  // up-down as wide as the common controls make it at 96 DPI, scaled to DPI.
  void Place(const RECT& place, int dpi);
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
