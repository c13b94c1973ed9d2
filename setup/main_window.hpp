#pragma once
// The setup program's one window, TfrmMainDnSetup: the download direction's
// settings in the registry key, the service panel and the tools menu.
#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "control_ids.hpp"
#include "platform/win/unique_handle.hpp"
#include "spin_edit.hpp"

namespace varto::setup {

class TfrmMainDnSetup {
 public:
  // Registers the window classes, creates the window and its controls, runs
  // FormCreate and shows the window.
  static std::unique_ptr<TfrmMainDnSetup> Create(HINSTANCE instance, int show);
  ~TfrmMainDnSetup();
  TfrmMainDnSetup(const TfrmMainDnSetup&) = delete;
  TfrmMainDnSetup& operator=(const TfrmMainDnSetup&) = delete;

  HWND Handle() const { return window_; }

 private:
  TfrmMainDnSetup() = default;
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  void AddTooltip(HWND control, const char* hint);

  // Window creation and settings (main_window_settings.cpp).
  void FormCreate();
  void LoadFromRegistry();
  void ApplyFirstRunDefaults();
  void SaveToRegistry();
  void UpdateServiceUserControls();
  bool FormCloseQuery();
  void ShowVersionOfService();

  // Choosers, viewers and the tools menu (main_window_choosers.cpp).
  void ChooseFolder(ControlId edit);
  void SpeedButton8Click();
  void SpeedButton4Click();
  void ViewFile(ControlId folder, const wchar_t* filter);
  void sbToolsClick();
  void PopUpTools(POINT screen);

  void OnCommand(int id, int code);
  void OnDrawItem(const DRAWITEMSTRUCT& item);
  HBRUSH OnControlColour(HDC dc, HWND control);
  // An error the program does not handle otherwise: a message box with its
  // text, as the application's default error report.
  void ReportError(const std::exception& error) const;

  HWND Control(ControlId id) const;
  std::string Text(ControlId id) const;
  // Runs the edit's change handler, as typing does.
  void SetText(ControlId id, const std::string& text);
  bool Checked(ControlId id) const;
  // Runs the check box's click handler when the state really changes.
  void SetChecked(ControlId id, bool checked);
  SpinEdit& Spin(ControlId id);

  HWND window_ = nullptr;
  HWND tooltip_ = nullptr;
  std::map<int, HWND> controls_;
  SpinEdit spinInterval_;
  SpinEdit spinLogSize_;
  win::UniqueGdiObject font_;
  win::UniqueGdiObject boldFont_;
  win::UniqueGdiObject statusFont_;
  std::map<int, win::UniqueGdiObject> pictures_;
  win::UniqueMenu pmTools_;
  int downButton_ = 0;  // the one of sbRun, sbPause, sbStop drawn pressed

  bool FModified = false;
};

}  // namespace varto::setup
