/*
 * Shows a modal Qt message box for a message kind and maps the clicked button back to an answer.
 * `ButtonsOf` and `IconOf` choose the buttons and icon from the kind. `Show` adds the buttons in
 * order, remembers the answer for each one, runs the box, and looks up which button was clicked.
 */
#include "platform/qt/QtMessageBoxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <utility>
#include <vector>

namespace ratemill::platform {
namespace {

// One button: its text with a '&' mnemonic, the role Qt lays it out by, and the answer reported
// when it is clicked.
struct TButtonChoice {
  const char* Text;
  QMessageBox::ButtonRole Role;
  TMessageAnswer Answer;
};

const TButtonChoice kOk{"OK", QMessageBox::AcceptRole, TMessageAnswer::Ok};
const TButtonChoice kYes{"&Ja", QMessageBox::YesRole, TMessageAnswer::Yes};
const TButtonChoice kNo{"&Nein", QMessageBox::NoRole, TMessageAnswer::No};
const TButtonChoice kCancel{"Abbrechen", QMessageBox::RejectRole, TMessageAnswer::Cancel};

// The first entry becomes the default button in `Show`, so Yes is the default for every yes/no and
// yes/cancel kind.
std::vector<TButtonChoice> ButtonsOf(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::ConfirmYesCancel: return {kYes, kCancel};
    case TMessageKind::WarningYesNo:
    case TMessageKind::ErrorYesNo:
    case TMessageKind::ConfirmYesNo: return {kYes, kNo};
    case TMessageKind::ErrorOk:
    case TMessageKind::WarningOk:
    case TMessageKind::PlainOk: break;
  }
  // The OK kinds break out of the switch to reach here. `Show` relies on the list never being
  // empty, because it calls `front()`.
  return {kOk};
}

QMessageBox::Icon IconOf(TMessageKind kind) {
  switch (kind) {
    case TMessageKind::ErrorOk:
    case TMessageKind::ErrorYesNo: return QMessageBox::Critical;
    case TMessageKind::WarningOk:
    case TMessageKind::WarningYesNo: return QMessageBox::Warning;
    case TMessageKind::ConfirmYesCancel:
    case TMessageKind::ConfirmYesNo: return QMessageBox::Question;
    case TMessageKind::PlainOk: break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

TQtMessageBoxes::TQtMessageBoxes(std::string applicationTitle) : FApplicationTitle(std::move(applicationTitle)) {}

TMessageAnswer TQtMessageBoxes::Show(TMessageKind kind, const std::string& text) {
  // Texts carry Windows line breaks; the box wants plain ones.
  QString shown = QString::fromStdString(text);
  shown.replace("\r\n", "\n");

  // The box is parented to the active window, if there is one, and it starts with no buttons so
  // that only ours are added.
  QMessageBox box(IconOf(kind), QString::fromStdString(MessageCaption(kind, FApplicationTitle)), shown,
                  QMessageBox::NoButton, QApplication::activeWindow());
  // Plain text, so characters in the message are shown as written rather than read as markup.
  box.setTextFormat(Qt::PlainText);
  std::vector<std::pair<QAbstractButton*, TMessageAnswer>> answers;
  for (const TButtonChoice& choice : ButtonsOf(kind)) {
    QPushButton* button = box.addButton(QString::fromUtf8(choice.Text), choice.Role);
    answers.emplace_back(button, choice.Answer);
    // Escape picks Cancel or No; boxes with only an OK button set no escape button here.
    if (choice.Answer == TMessageAnswer::Cancel || choice.Answer == TMessageAnswer::No) box.setEscapeButton(button);
  }
  box.setDefaultButton(static_cast<QPushButton*>(answers.front().first));
  box.exec();

  // A clicked button that matches none of ours, including none at all, is reported as Closed.
  const QAbstractButton* clicked = box.clickedButton();
  for (const auto& [button, answer] : answers) {
    if (button == clicked) return answer;
  }
  return TMessageAnswer::Closed;
}

}  // namespace ratemill::platform
