// Modal message boxes and dialogs of the program, through replaceable handlers so that tests and
// the headless run can answer them without blocking.
#pragma once

#include <functional>
#include <string>
#include <vector>

using TMessageBoxHandler = std::function<void(const std::string& text)>;

// Shows text in a modal message box with an OK button (or passes it to the installed handler).
void ShowMessage(const std::string& text);

// Installs a handler that answers every message box; an empty function restores the dialog.
// Returns the handler that was installed before.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler);

// A modal question with one button per caption: the index of the button pressed, or -1 when the
// box was closed without one. Without a question handler, an installed message box handler gets
// the text and the answer is -1.
int ShowQuestion(const std::string& text, const std::vector<std::string>& buttons);
using TQuestionHandler =
    std::function<int(const std::string& text, const std::vector<std::string>& buttons)>;
TQuestionHandler SetQuestionHandler(TQuestionHandler handler);

// A modal folder chooser: the folder chosen, or empty (cancelled; or no chooser handler while a
// message box handler is installed).
std::string ChooseFolder(const std::string& caption);
using TFolderChooser = std::function<std::string(const std::string& caption)>;
TFolderChooser SetFolderChooser(TFolderChooser chooser);

// Told the text of every box and question just before it is shown as a dialog.
void SetDialogObserver(TMessageBoxHandler observer);
