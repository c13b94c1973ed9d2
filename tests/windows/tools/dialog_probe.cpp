// Shows one message dialog and prints what it returned:
//   ftpvarto_dialog_probe error|info|confirm BUTTONS TEXT
// BUTTONS: letters of the confirmation's set (o OK, c Cancel, y Yes, n No);
// "\\n" in TEXT stands for a CR LF.
#include <cstdio>
#include <string>

#include "platform/win/message_dialogs.hpp"
#include "platform/win/wide_text.hpp"

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fputs("usage: ftpvarto_dialog_probe error|info|confirm BUTTONS TEXT\n", stderr);
    return 2;
  }
  const std::string kind = varto::win::ToUtf8(argv[1]);
  std::string text = varto::win::ToUtf8(argv[3]);
  for (std::size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at)) {
    text.replace(at, 2, "\r\n");
  }
  unsigned buttons = 0;
  for (const char letter : varto::win::ToUtf8(argv[2])) {
    if (letter == 'o') buttons |= varto::kDialogOk;
    if (letter == 'c') buttons |= varto::kDialogCancel;
    if (letter == 'y') buttons |= varto::kDialogYes;
    if (letter == 'n') buttons |= varto::kDialogNo;
  }
  if (kind == "error") {
    varto::ShowErrorMessage(text);
    std::puts("closed");
  } else if (kind == "info") {
    varto::ShowInfoMessage(text);
    std::puts("closed");
  } else {
    std::printf("%d\n", varto::ShowConfirmMessage(text, buttons));
  }
  return 0;
}
