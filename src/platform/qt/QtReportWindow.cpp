/*
 * Builds the error report window and runs it. `TReportForm` lays out the message, a countdown line
 * and five buttons; every button, the timer and `reject` end in `Finish`. `Finish` stops the
 * timer, records the answer, closes the report view if open, and ends `exec`.
 * `TQtReportWindow::Show` runs one form modally on the clock it was given and returns the recorded
 * answer.
 */
#include "platform/qt/QtReportWindow.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

namespace ratemill::platform {
namespace {

// Auto-default is off, so a focused button never takes over Enter from Continue. The accessible
// name drops the mnemonic: "Bericht &anzeigen" is read as "Bericht anzeigen".
QPushButton* MakeButton(const char* name, const QString& text, QWidget* parent) {
  auto* button = new QPushButton(text, parent);
  button->setObjectName(name);
  QString accessible = text;
  button->setAccessibleName(accessible.remove('&'));
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TReportForm::TReportForm(const TReportRequest& request, TCloseCountdown::TClock clock, QWidget* parent)
    : QDialog(parent), FRequest(request), FCountdown(std::move(clock)) {
  setObjectName("ReportForm");
  setWindowTitle("Ratemill");
  setModal(true);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);

  HeadLabel = new QLabel("Ein Fehler ist in der Anwendung aufgetreten", this);
  HeadLabel->setObjectName("HeadLabel");
  QFont bold = HeadLabel->font();
  bold.setBold(true);
  HeadLabel->setFont(bold);

  // Windows line breaks are turned into plain ones, as in the message boxes.
  QString message = QString::fromStdString(request.Message);
  message.replace("\r\n", "\n");
  MessageLabel = new QLabel(message, this);
  MessageLabel->setObjectName("MessageLabel");
  MessageLabel->setTextFormat(Qt::PlainText);
  MessageLabel->setWordWrap(true);
  MessageLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // A word-wrapped label has no natural width; the minimum keeps the fixed-size window from
  // squeezing it into narrow lines.
  MessageLabel->setMinimumWidth(420);

  // The wording depends on whether the report is about the previous run; `ShowSecondsLeft` fills
  // in "%1".
  FMsgCountdown = request.PreviousRun ? QStringLiteral("Das Fenster schließt sich in %1 Sekunden.")
                                      : QStringLiteral("Das Programm wird in %1 Sekunden beendet.");
  CountdownLabel = new QLabel(this);
  CountdownLabel->setObjectName("CountdownLabel");

  SendButton = MakeButton("SendButton", "&Senden", this);
  ShowReportButton = MakeButton("ShowReportButton", "Bericht &anzeigen", this);
  ContinueButton = MakeButton("ContinueButton", "&Fortsetzen", this);
  RestartButton = MakeButton("RestartButton", "&Neu starten", this);
  CloseProgramButton = MakeButton("CloseProgramButton", "Programm &beenden", this);
  // Continue is the only button that is default or auto-default, so Enter and the countdown's safe
  // answer agree.
  ContinueButton->setDefault(true);
  ContinueButton->setAutoDefault(true);
  // For a previous run there is nothing to restart or end, so only Send, Show report and Continue
  // remain.
  RestartButton->setVisible(!request.PreviousRun);
  CloseProgramButton->setVisible(!request.PreviousRun);

  connect(SendButton, &QPushButton::clicked, this, [this] { SendButtonClick(); });
  connect(ShowReportButton, &QPushButton::clicked, this, [this] { ShowReportButtonClick(); });
  connect(ContinueButton, &QPushButton::clicked, this, [this] { ContinueButtonClick(); });
  connect(RestartButton, &QPushButton::clicked, this, [this] { RestartButtonClick(); });
  connect(CloseProgramButton, &QPushButton::clicked, this, [this] { CloseProgramButtonClick(); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(SendButton);
  buttons->addWidget(ShowReportButton);
  buttons->addStretch();
  buttons->addWidget(ContinueButton);
  buttons->addWidget(RestartButton);
  buttons->addWidget(CloseProgramButton);
  // The error icon of the message boxes, so that the window reads as one of
  // their kind at a glance.
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(32, 32));
  icon->setAlignment(Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(HeadLabel);
  texts->addWidget(MessageLabel);
  texts->addWidget(CountdownLabel);
  auto* top = new QHBoxLayout;
  top->addWidget(icon);
  top->addLayout(texts, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addLayout(buttons);
  // The window takes its contents' size and cannot be resized, and the hidden buttons take no
  // room.
  layout->setSizeConstraint(QLayout::SetFixedSize);

  // Tab order follows the buttons from left to right; the default button has
  // the focus, so Enter continues.
  setTabOrder(SendButton, ShowReportButton);
  setTabOrder(ShowReportButton, ContinueButton);
  setTabOrder(ContinueButton, RestartButton);
  setTabOrder(RestartButton, CloseProgramButton);
  // Focus goes to the default button, so Enter continues.
  ContinueButton->setFocus();

  CountdownTimer = new QTimer(this);
  CountdownTimer->setObjectName("CountdownTimer");
  CountdownTimer->setInterval(1000);
  connect(CountdownTimer, &QTimer::timeout, this, [this] { CountdownTimerTimer(); });
  // The timer only fires after its first interval, so the line is filled at once here rather than
  // staying empty for the first second.
  CountdownTimer->start();
  ShowSecondsLeft();
}

void TReportForm::SendButtonClick() { Finish(TReportAnswer::Send); }

void TReportForm::ShowReportButtonClick() {
  // The view is built on the first click and reused afterwards; later clicks only bring it to the
  // front.
  if (!ReportView) {
    ReportView = new QDialog(this);
    ReportView->setObjectName("ReportView");
    ReportView->setWindowTitle("Ratemill - Fehlerbericht");
    auto* label = new QLabel("&Bericht, wie er gesendet würde:", ReportView);
    ReportText = new QPlainTextEdit(ReportView);
    ReportText->setObjectName("ReportText");
    ReportText->setAccessibleName("Bericht");
    ReportText->setReadOnly(true);
    ReportText->setLineWrapMode(QPlainTextEdit::NoWrap);
    // A fixed-width font keeps columns in the report aligned, and no-wrap keeps its lines as they
    // would be sent.
    ReportText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    ReportText->setPlainText(QString::fromStdString(FRequest.Report));
    label->setBuddy(ReportText);
    auto* close = MakeButton("CloseReportButton", "Schl&ießen", ReportView);
    close->setDefault(true);
    // Closing only hides the view; `Finish` closes it too when the form ends.
    connect(close, &QPushButton::clicked, ReportView, &QDialog::accept);
    auto* layout = new QVBoxLayout(ReportView);
    layout->addWidget(label);
    layout->addWidget(ReportText);
    layout->addWidget(close, 0, Qt::AlignRight);
    ReportView->resize(720, 480);
  }
  // A child of the modal window, so it takes input while the window waits.
  ReportView->show();
  ReportView->raise();
  ReportView->activateWindow();
}

void TReportForm::ContinueButtonClick() { Finish(TReportAnswer::Continue); }
void TReportForm::RestartButtonClick() { Finish(TReportAnswer::Restart); }
void TReportForm::CloseProgramButtonClick() { Finish(TReportAnswer::Close); }

void TReportForm::CountdownTimerTimer() {
  // Each tick first checks for the end and otherwise redraws the remaining seconds.
  if (FCountdown.Expired()) {
    // Left alone, a window about an error in this run ends the program; one
    // about the previous run has nothing to end and only goes away.
    Finish(FRequest.PreviousRun ? TReportAnswer::Continue : TReportAnswer::Close);
    return;
  }
  ShowSecondsLeft();
}

// Escape and the close box come through here and mean Continue, not a plain rejection.
void TReportForm::reject() { Finish(TReportAnswer::Continue); }

void TReportForm::Finish(TReportAnswer answer) {
  // The timer stops first, so no later tick can call `Finish` a second time.
  CountdownTimer->stop();
  FAnswer = answer;
  if (ReportView) ReportView->close();
  // The dialog result only separates Continue (Rejected) from the rest (Accepted); callers read
  // `Answer()` for the actual choice.
  done(answer == TReportAnswer::Continue ? QDialog::Rejected : QDialog::Accepted);
}

// Fills "%1" with the seconds the countdown reports as left, e.g. "Das Programm wird in 5 Sekunden
// beendet."
void TReportForm::ShowSecondsLeft() { CountdownLabel->setText(FMsgCountdown.arg(FCountdown.SecondsLeft())); }

TQtReportWindow::TQtReportWindow(TCloseCountdown::TClock clock) : FClock(std::move(clock)) {}

TReportAnswer TQtReportWindow::Show(const TReportRequest& request) {
  // The form lives only for this call; `exec` blocks until `Finish` ends it, and `FAnswer` starts
  // as Continue.
  TReportForm form(request, FClock, QApplication::activeWindow());
  form.exec();
  return form.Answer();
}

}  // namespace ratemill::platform
