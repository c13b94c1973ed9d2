#pragma once
// The settings window's controls as designed: kind, place, text and looks.
// Geometry is in pixels at 96 DPI, relative to the parent (the window or the
// group box " Služba "); a width of 0 sizes a label to its text.
#include <windows.h>

#include <span>

#include "setup/control_ids.hpp"

namespace varto::setup {

enum class ControlKind {
  Label,
  Edit,
  SpinEdit,
  CheckBox,  // the caption left of the box
  Button,
  SpeedButton,  // no focus; a picture, a caption or both
  GroupBox,     // holds the controls placed in it
  StaticText,   // sunken, centred
  Picture,
  Bevel,
};

enum ControlLook : unsigned {
  kLookPlain = 0,
  kLookBold = 1U << 0,
  kLookRed = 1U << 1,
  kLookNavy = 1U << 2,
  kLookCentred = 1U << 3,
  kLookReadOnly = 1U << 4,
  kLookPassword = 1U << 5,
  kLookLarge = 1U << 6,          // font height -16
  kLookHidden = 1U << 7,         // not visible
  kLookPictureRight = 1U << 8,   // a speed button's picture right of its caption
  kLookGroupedButton = 1U << 9,  // sbRun, sbPause, sbStop: the last clicked stays down
  kLookDisabled = 1U << 10,      // until a refresh of the service panel enables it
};

struct ControlDesign {
  ControlId id;
  ControlKind kind;
  ControlId parent;  // kWindow or the group box
  int left;
  int top;
  int width;
  int height;
  const char* text;
  const char* hint;  // tooltip, or null
  unsigned look;
  int picture;  // PictureId, or 0
};

// In creation order, which is the tab order of the controls that take the
// focus; the bevel last, under all others.
std::span<const ControlDesign> WindowLayout();
// The design of one control; null for a number that is none.
const ControlDesign* DesignOf(int id);

// A length of the design on a screen of DPI dots an inch, rounded to the
// nearest pixel.
int Scaled(int value, int dpi);
// The control's place relative to its parent on a screen of DPI dots an
// inch. Its edges are scaled rather than its size, so that controls that meet
// or stand apart in the design still do; a width of 0 stays 0.
RECT PlaceOf(const ControlDesign& design, int dpi);

// The up-down half of a spin edit at 96 DPI, as the common controls make it.
inline constexpr int kSpinButtonsWidth = 16;

// The spin edits' ranges.
struct SpinRange {
  int minimum;
  int maximum;
  int step;
  int initial;
  int characters;
};
SpinRange SpinRangeOf(ControlId id);

}  // namespace varto::setup
