#pragma once
// The setup program's one window, TfrmMainDnSetup: the download direction's
// settings in the registry key, the service panel and the tools menu.
#include <windows.h>

#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/check/connection_test.hpp"
#include "common/tls/certificate_judge.hpp"
#include "common/tls/tls_stream.hpp"
#include "platform/win/unique_handle.hpp"
#include "setup/control_ids.hpp"
#include "setup/service_panel.hpp"
#include "setup/spin_edit.hpp"

namespace varto::setup {

class TfrmMainDnSetup {
  struct OnlyCreate {};

 public:
  // Registers the window classes, creates the window and its controls, runs
  // FormCreate and shows the window; null, reported in a message box, when
  // the window cannot be made. The form outlives its window: its handlers
  // wait answering messages, and a close inside such a wait must not free
  // the form under them.
  static std::unique_ptr<TfrmMainDnSetup> Create(HINSTANCE instance, int show);
  explicit TfrmMainDnSetup(OnlyCreate /*made by Create*/) {}
  ~TfrmMainDnSetup();
  TfrmMainDnSetup(const TfrmMainDnSetup&) = delete;
  TfrmMainDnSetup& operator=(const TfrmMainDnSetup&) = delete;

  // Null once the window is destroyed.
  HWND Handle() const { return window_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Fonts, places and the client area's size for a screen of DPI dots an
  // inch (main_window_dpi.cpp).
  void ApplyDpi(int dpi);
  void AddTooltip(HWND control, const char* hint);

  // Window creation and settings (main_window_settings.cpp).
  void FormCreate();
  void LoadFromRegistry();
  void ApplyFirstRunDefaults();
  void SaveToRegistry();
  void UpdateServiceUserControls();
  // The account the service is to run as, or "" for LocalSystem.
  [[nodiscard]] std::string ServiceAccount() const;
  bool FormCloseQuery();
  void ShowVersionOfService();

  // Choosers, viewers and the tools menu (main_window_choosers.cpp).
  void ChooseFolder(ControlId edit);
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  // The key file's chooser, under the form designer's numbered name, which
  // the program has always kept.
  void SpeedButton8Click();
  void SpeedButton4Click();
  void ViewFile(ControlId folder, const wchar_t* filter);
  void sbLogViewClick();
  void sbMsgViewClick();
  void sbToolsClick();
  void PopUpTools(POINT screen);

  // The service panel's clicks (main_window_service.cpp).
  void RefreshServiceStatus();
  void StampAlertCheckTime(ServiceShown shown);
  void btnInstallClick();
  void btnUninstallClick();
  void sbRunClick();
  void sbStopClick();
  void sbPauseClick();

  // The alert program's check box (main_window_alert.cpp).
  void chkUseAlertClick();

  // The connection test (main_window_connection.cpp).
  void miConnectTestClick();
  class TestDialogs final : public ConnectionTestDialogs {
   public:
    void ShowError(const std::string& text) override;
    void ShowInfo(const std::string& text) override;
  };

  // The window's commands (main_window_commands.cpp): the handler that a
  // control's notification runs, by the command table.
  struct Command {
    int id;
    int code;  // the notification, or kAnyNotification
    void (TfrmMainDnSetup::*handler)();
  };
  static constexpr int kAnyNotification = -1;
  static std::span<const Command> Commands();
  void OnCommand(int id, int code);
  void Button2Click();
  // Only the settings' change flag: a spin edit's or edUser's change, a
  // click on chLogFileNotFound.
  void SetModified();
  void edPswdChange();
  void chkUserPswdClick();
  // A typed value out of range brought into it, when the edit loses the
  // focus.
  void spinIntervalExit();
  void spinLogSizeExit();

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
  // Only the box's look: no handler runs.
  void ShowChecked(ControlId id, bool checked);
  SpinEdit& Spin(ControlId id);

  HWND window_ = nullptr;
  HWND tooltip_ = nullptr;
  std::map<int, HWND> controls_;
  SpinEdit spinInterval_;
  SpinEdit spinLogSize_;
  win::UniqueFont font_;
  win::UniqueFont boldFont_;
  win::UniqueFont statusFont_;
  std::map<int, win::UniqueBitmap> pictures_;
  win::UniqueMenu pmTools_;
  // Made once the controls are there.
  std::optional<ServicePanel> panel_;
  int downButton_ = 0;  // the one of sbRun, sbPause, sbStop drawn pressed

  bool FModified = false;
  // A stored password that did not decipher is written back only once the
  // user types one.
  bool keepStoredPassword_ = false;

  // The connection test's client lives as long as the program and keeps the
  // last test's connection open.
  std::unique_ptr<TlsConnector> connector_ = MakeTlsConnector();
  std::unique_ptr<CertificateJudge> judge_ = MakeCertificateJudge();
  TestDialogs testDialogs_;
  ConnectionTest connectionTest_{*connector_, *judge_, testDialogs_};
};

}  // namespace varto::setup
