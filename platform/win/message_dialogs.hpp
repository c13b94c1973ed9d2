#pragma once
// The programs' three message dialogs, with Czech titles and captions: an
// icon beside the word-wrapped text (a CR LF starts a new line), the buttons
// in a row below it, centred on the screen.
#include <string>

namespace varto {

// The buttons of a confirmation; their result codes are the message box's.
enum DialogButton : unsigned {
  kDialogOk = 1U << 0,      // result 1, caption "OK"
  kDialogCancel = 1U << 1,  // result 2, "Storno"
  kDialogYes = 1U << 2,     // result 6, "&Ano"
  kDialogNo = 1U << 3,      // result 7, "&Ne"
};

// "Chyba" with the system's error icon and OK.
void ShowErrorMessage(const std::string& text);
// "Informace" with the system's information icon and OK.
void ShowInfoMessage(const std::string& text);
// "Potvrzení" with the question-mark icon and the given buttons. Enter
// presses the default button (OK, else Yes); Esc presses Cancel, else No,
// else OK; closing by the title bar gives 2.
int ShowConfirmMessage(const std::string& text, unsigned buttons);

}  // namespace varto
