/*
 * Shows modal message boxes, button questions and a folder chooser, each of which first defers to
 * a replaceable handler. The handlers live in one function-local static set. A question without
 * its own handler falls back to the message handler and answers -1. The folder chooser returns
 * empty when only a message handler is installed, so a run with handlers never opens a dialog.
 * Just before a real dialog is shown, the observer, if any, gets its text.
 */
#include "app/MessageBox.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

struct THandlers {
  TMessageBoxHandler Message;
  TQuestionHandler Question;
  TFolderChooser Chooser;
  TMessageBoxHandler Observer;
};

THandlers& Handlers() {
  static THandlers h;
  return h;
}

TMessageBoxHandler& Handler() {
  return Handlers().Message;
}

// Installs value, returns what was installed before.
template <class F>
F Replace(F& slot, F value) {
  // Moving the old handler out lets the caller restore it later by passing the returned value
  // back.
  F old = std::move(slot);
  slot = std::move(value);
  return old;
}

void Observe(const std::string& text) {
  if (Handlers().Observer) Handlers().Observer(text);
}

}  // namespace

void ShowMessage(const std::string& text) {
  if (Handler()) {
    Handler()(text);
    return;
  }
  Observe(text);
  QMessageBox box(QMessageBox::NoIcon, QApplication::applicationDisplayName(),
                  QString::fromStdString(text), QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler handler) {
  return Replace(Handler(), std::move(handler));
}

int ShowQuestion(const std::string& text, const std::vector<std::string>& buttons) {
  if (Handlers().Question) return Handlers().Question(text, buttons);
  if (Handler()) {
    Handler()(text);
    return -1;
  }
  Observe(text);
  QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(),
                  QString::fromStdString(text), QMessageBox::NoButton,
                  QApplication::activeWindow());
  std::vector<QPushButton*> added;
  for (const std::string& caption : buttons)
    added.push_back(box.addButton(QString::fromStdString(caption), QMessageBox::AcceptRole));
  box.exec();
  // Every button has AcceptRole, so the answer comes from matching the clicked button's pointer.
  // Closing the box without a button matches none and gives -1.
  for (size_t i = 0; i < added.size(); ++i)
    if (box.clickedButton() == added[i]) return static_cast<int>(i);
  return -1;
}

TQuestionHandler SetQuestionHandler(TQuestionHandler handler) {
  return Replace(Handlers().Question, std::move(handler));
}

std::string ChooseFolder(const std::string& caption) {
  if (Handlers().Chooser) return Handlers().Chooser(caption);
  if (Handler()) return std::string();
  Observe(caption);
  // Qt's own dialog, so that a termination signal can close it like any other.
  QFileDialog dialog(QApplication::activeWindow(), QString::fromStdString(caption));
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::string();
  return dialog.selectedFiles().first().toStdString();
}

TFolderChooser SetFolderChooser(TFolderChooser chooser) {
  return Replace(Handlers().Chooser, std::move(chooser));
}

void SetDialogObserver(TMessageBoxHandler observer) {
  Handlers().Observer = std::move(observer);
}
