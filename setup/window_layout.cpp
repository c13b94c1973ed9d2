/*
 * Holds the settings window as one constant table, together with the arithmetic that brings its 96
 * DPI geometry to the real screen. A caller walks the table through WindowLayout or finds one
 * entry with DesignOf, then passes the entry to PlaceOf for its rectangle. The limits of the spin
 * edits stand apart from the table, in SpinRangeOf. Nothing here changes at run time, so results
 * depend on the arguments alone.
 */
#include "setup/window_layout.hpp"

namespace varto::setup {
namespace {

using K = ControlKind;

// Czech texts as the program has always shown them.
constexpr ControlDesign kLayout[] = {
    {kLabel9, K::Label, kWindow, 129, 13, 443, 13,
     "Při použití síťových adresářů je třeba spouštět službu pod síťovým uživatelem", nullptr,
     kLookCentred | kLookBold | kLookRed, 0},
    {kLabel1, K::Label, kWindow, 16, 40, 0, 0, "Adresář pro ukládání souborů:", nullptr, 0, 0},
    {kEdTarget, K::Edit, kWindow, 160, 36, 488, 21, "", nullptr, kLookReadOnly, 0},
    {kSpeedButton1, K::SpeedButton, kWindow, 649, 35, 23, 22, "", nullptr, 0, kPictureFolder},
    {kLabel5, K::Label, kWindow, 16, 70, 0, 0, "Adresář pro zprávy:", nullptr, 0, 0},
    {kEdMsgDir, K::Edit, kWindow, 160, 66, 488, 21, "", nullptr, kLookReadOnly, 0},
    {kSpeedButton2, K::SpeedButton, kWindow, 649, 65, 23, 22, "", nullptr, 0, kPictureFolder},
    {kSbMsgView, K::SpeedButton, kWindow, 673, 65, 23, 22, "", "Zobrazit soubor zpráv", 0,
     kPictureView},
    {kLabel3, K::Label, kWindow, 16, 99, 0, 0, "Log adresář:", nullptr, 0, 0},
    {kEdLog, K::Edit, kWindow, 160, 95, 488, 21, "", nullptr, kLookReadOnly, 0},
    {kSpeedButton3, K::SpeedButton, kWindow, 649, 94, 23, 22, "", nullptr, 0, kPictureFolder},
    {kSbLogView, K::SpeedButton, kWindow, 673, 94, 23, 22, "", "Zobrazit log soubor", 0,
     kPictureView},
    {kLabel6, K::Label, kWindow, 16, 129, 0, 0, "Klíč:", nullptr, 0, 0},
    {kEdKey, K::Edit, kWindow, 160, 125, 488, 21, "", nullptr, kLookReadOnly, 0},
    {kSpeedButton8, K::SpeedButton, kWindow, 649, 124, 23, 22, "", nullptr, 0, kPictureFolder},
    {kLabel4, K::Label, kWindow, 16, 171, 0, 0, "Interval kontroly [min]:", nullptr, 0, 0},
    {kSpinInterval, K::SpinEdit, kWindow, 160, 166, 65, 22, "", nullptr, 0, 0},
    {kChLogFileNotFound, K::CheckBox, kWindow, 16, 197, 157, 17, "Logovat nenalezení souboru",
     nullptr, 0, 0},
    {kLabel2, K::Label, kWindow, 16, 229, 0, 0, "Maximální velikost logu [kB]:", nullptr, 0, 0},
    {kSpinLogSize, K::SpinEdit, kWindow, 160, 224, 65, 22, "", nullptr, 0, 0},
    {kButton1, K::Button, kWindow, 16, 339, 87, 22, "Uložit nastavení", nullptr, 0, 0},
    {kButton2, K::Button, kWindow, 120, 339, 87, 22, "Zavřít", nullptr, 0, 0},
    {kGroupBox1, K::GroupBox, kWindow, 232, 160, 441, 201, " Služba ", nullptr, 0, 0},
    {kEdService, K::Edit, kGroupBox1, 6, 16, 403, 21, "", nullptr, kLookReadOnly, 0},
    {kSpeedButton4, K::SpeedButton, kGroupBox1, 411, 16, 23, 22, "", nullptr, 0, kPictureFolder},
    {kBtnInstall, K::SpeedButton, kGroupBox1, 16, 50, 121, 22, "Instalovat službu", nullptr,
     kLookDisabled, kPictureInstall},
    {kSbRun, K::SpeedButton, kGroupBox1, 147, 44, 37, 35, "", "Spustit službu",
     kLookGroupedButton | kLookDisabled, kPictureRun},
    {kSbPause, K::SpeedButton, kGroupBox1, 188, 44, 37, 35, "", "Pozastavit službu",
     kLookGroupedButton | kLookDisabled, kPicturePause},
    {kSbStop, K::SpeedButton, kGroupBox1, 229, 44, 37, 35, "", "Zastavit službu",
     kLookGroupedButton | kLookDisabled, kPictureStop},
    {kBtnUninstall, K::SpeedButton, kGroupBox1, 276, 50, 121, 22, "Odinstalovat službu", nullptr,
     kLookDisabled, kPictureUninstall},
    {kLabel11, K::Label, kGroupBox1, 300, 80, 72, 13, "Verze služby", nullptr, kLookBold, 0},
    {kLblVersion, K::Label, kGroupBox1, 300, 96, 72, 13, "Verze služby", nullptr,
     kLookCentred | kLookBold, 0},
    {kStStatus, K::StaticText, kGroupBox1, 16, 84, 249, 24, "Služba není nainstalována", nullptr,
     kLookCentred | kLookBold | kLookNavy | kLookLarge, 0},
    {kLabel7, K::Label, kGroupBox1, 16, 172, 0, 0, "Uživatel:", nullptr, 0, 0},
    {kEdUser, K::Edit, kGroupBox1, 60, 168, 189, 21, "", nullptr, 0, 0},
    {kLabel8, K::Label, kGroupBox1, 280, 172, 0, 0, "Heslo:", nullptr, 0, 0},
    {kEdPswd, K::Edit, kGroupBox1, 312, 168, 85, 21, "", nullptr, kLookPassword, 0},
    {kChkUserPswd, K::CheckBox, kGroupBox1, 15, 120, 234, 17,
     "Spustit službu pod definovaným uživatelem", nullptr, 0, 0},
    {kLabel10, K::Label, kGroupBox1, 21, 136, 0, 0, "(pro aktivaci je třeba službu reinstalovat)",
     nullptr, 0, 0},
    {kImage1, K::Picture, kGroupBox1, 408, 53, 65, 148, "", nullptr, kLookHidden, 0},
    {kChkUseAlert, K::CheckBox, kWindow, 16, 265, 157, 17, "Upozornění programem", nullptr, 0, 0},
    {kImage2, K::Picture, kWindow, 193, 257, 32, 32, "", nullptr, 0, kPictureAlert},
    {kSbTools, K::SpeedButton, kWindow, 16, 305, 185, 22, "Nástroje", nullptr, kLookPictureRight,
     kPictureTools},
    {kBevel1, K::Bevel, kWindow, 0, 0, 702, 371, "", nullptr, 0, 0},
};

}  // namespace

// The span points at the static table, so it stays valid as long as the program runs. The group
// box stands before the controls that name it as parent; keep that order when adding entries, so
// that a walk meets a parent before its children.
std::span<const ControlDesign> WindowLayout() { return kLayout; }

// A linear search that returns the first match, so an id must stand in the table only once. The
// pointer leads into the table itself and is not the caller's to free.
const ControlDesign* DesignOf(int id) {
  for (const ControlDesign& design : kLayout) {
    if (design.id == id) return &design;
  }
  return nullptr;
}

// MulDiv keeps the product in 64 bits and rounds halves up for positive lengths: 23 at 120 DPI is
// 28.75 and gives 29, 13 at 144 DPI is 19.5 and gives 20. A result too large for an int comes back
// as -1.
int Scaled(int value, int dpi) { return ::MulDiv(value, dpi, USER_DEFAULT_SCREEN_DPI); }

// The button at 649, 23 wide, runs from 974 to 1008 at 144 DPI, and its neighbour at 673 starts at
// 1010. The width scaled by itself would be 35 and end the button at 1009, narrowing the gap to
// one pixel.
RECT PlaceOf(const ControlDesign& design, int dpi) {
  const int left = Scaled(design.left, dpi);
  const int top = Scaled(design.top, dpi);
  // Only the corner is given for a control sized to its text; the designed height is ignored too,
  // and the caller has to measure the text.
  if (design.width == 0) return {left, top, left, top};
  return {left, top, Scaled(design.left + design.width, dpi),
          Scaled(design.top + design.height, dpi)};
}

SpinRange SpinRangeOf(ControlId id) {
  // From 1 to 99 in steps of 1, starting at 60; two characters are enough for 99.
  if (id == kSpinInterval) return {1, 99, 1, 60, 2};
  // Any other id gets the log size's range: 50 to 10000 in steps of 10, starting at 100. Five
  // characters are needed for 10000 but also admit 99999, so the character limit does not replace
  // clamping.
  return {50, 10000, 10, 100, 5};
}

}  // namespace varto::setup
