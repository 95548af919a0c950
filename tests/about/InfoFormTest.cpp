// The About window: what it shows, its links, the debug-mode switch with the
// status-bar marker, and the way into the translation editor.
#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QStringList>
#include <QTableWidget>
#include <QTest>
#include <filesystem>

#include "AboutWindows.h"
#include "WavFixture.h"
#include "about/ClickLabel.h"
#include "about/InfoForm.h"
#include "about/LinkLabel.h"
#include "frontend/MainForm.h"
#include "i18n/TranslateForm.h"

using namespace ratemill;
using platform::TMessageAnswer;
using platform::TMessageKind;

namespace {

// The default question texts for the debug-mode switch; debugModeSwitch expects each shown box to
// carry one of these, chosen by the letters E and D in its rows.
const std::string kEnableQuestion = "soll der Debugmodus angeschaltet werden?";
const std::string kDisableQuestion = "soll der Debugmodus deaktiviert werden?";

// Builds a QString from UTF-8 bytes; it is used for expected captions that contain umlauts.
QString Utf8(const char* text) { return QString::fromUtf8(text); }

}  // namespace

// QTest runs each private slot as one test, and runs a slot that has a matching _data slot once
// for each row added there.
class InfoFormTest : public QObject {
  Q_OBJECT

 private slots:
  void showsVersionOfTheProgramFile_data();
  void showsVersionOfTheProgramFile();
  void picturesAndNameLookAsIntended();
  void linksOpenTheirAddresses_data();
  void linksOpenTheirAddresses();
  void linkColourWhileHovered_data();
  void linkColourWhileHovered();
  void debugModeSwitch_data();
  void debugModeSwitch();
  void questionsComeFromTheLanguageFile();
  void infoButtonShowsTheWindowModallyAboveTheMainWindow();
  void savedTranslateButtonTextShowsAtOnce();
  void debugModeRunShowsCommandsAndConvertsNothing();
};

// An unreadable program file must give an empty version label rather than an error.
void InfoFormTest::showsVersionOfTheProgramFile_data() {
  QTest::addColumn<QString>("programFile");
  QTest::addColumn<QString>("expected");
  QTest::newRow("stamped program") << RATEMILL_PROGRAM << RATEMILL_FILE_VERSION;
  QTest::newRow("no such file") << "/nonexistent/ratemill"
                                << "";
}

void InfoFormTest::showsVersionOfTheProgramFile() {
  QFETCH(QString, programFile);
  QFETCH(QString, expected);
  // The windows get no language text, so every caption checked here is the window's own default.
  test::TAboutWindows windows({}, programFile.toStdString());
  QCOMPARE(windows.Info->Label1->text(), expected);
  QCOMPARE(windows.Info->windowTitle(), QString("About Ratemill"));
  QCOMPARE(windows.Info->size(), QSize(370, 310));
  // Equal minimum and maximum sizes keep the window at its fixed size.
  QCOMPARE(windows.Info->minimumSize(), windows.Info->maximumSize());
  // The window's own default, not the editor's with the dots.
  QCOMPARE(windows.Info->TranslateButton->text(), Utf8("Programm übersetzen"));
  // Because Button1 is the default button, Enter leaves the window through O.K., which
  // infoButtonShowsTheWindowModallyAboveTheMainWindow relies on.
  QVERIFY(windows.Info->Button1->isDefault());
}

void InfoFormTest::picturesAndNameLookAsIntended() {
  test::TAboutWindows windows;
  // Only pixels that are not fully transparent are counted, so the check is about the drawn icon's
  // palette: a count from 4 to 16 rejects a blank or single-colour image and one with more
  // colours.
  const QImage icon = windows.Info->Image1->pixmap().toImage();
  QCOMPARE(icon.size(), QSize(32, 32));
  QSet<QRgb> colours;
  for (int y = 0; y < icon.height(); ++y)
    for (int x = 0; x < icon.width(); ++x)
      if (qAlpha(icon.pixel(x, y)) != 0) colours.insert(icon.pixel(x, y));
  QVERIFY2(colours.size() >= 4 && colours.size() <= 16, qPrintable(QString::number(colours.size())));
  QCOMPARE(windows.Info->Image2->pixmap().size(), QSize(93, 39));

  // Nothing about the name hints at the switch behind it.
  QCOMPARE(windows.Info->ProgramNameLabel->text(), QString("Ratemill"));
  // An arrow cursor, no underline and the plain name keep the clickable name looking like an
  // ordinary label.
  QCOMPARE(windows.Info->ProgramNameLabel->cursor().shape(), Qt::ArrowCursor);
  QCOMPARE(windows.Info->ProgramNameLabel->font().pixelSize(), 32);
  QVERIFY(!windows.Info->ProgramNameLabel->font().underline());
}

void InfoFormTest::linksOpenTheirAddresses_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("address");
  QTest::newRow("maker") << "MakerLinkLabel"
                         << "https://ratemill.example.org/";
  QTest::newRow("converter") << "ConverterLinkLabel"
                             << "https://shibatch.sourceforge.net/";
  QTest::newRow("library") << "LibraryLinkLabel"
                           << "https://www.qt.io/";
  QTest::newRow("mail") << "MailLinkLabel"
                        << "mailto:bugs@ratemill.example.org";
}

// Maps a row's label name to the form's member; an unknown name gives nullptr, so the caller's
// QVERIFY(link) fails instead of the test crashing.
TLinkLabel* LinkByName(TInfoForm& info, const QString& name) {
  if (name == "MakerLinkLabel") return info.MakerLinkLabel;
  if (name == "ConverterLinkLabel") return info.ConverterLinkLabel;
  if (name == "LibraryLinkLabel") return info.LibraryLinkLabel;
  if (name == "MailLinkLabel") return info.MailLinkLabel;
  return nullptr;
}

void InfoFormTest::linksOpenTheirAddresses() {
  QFETCH(QString, label);
  QFETCH(QString, address);
  test::TAboutWindows windows;
  // The window is shown so the synthetic mouse events reach a visible label.
  windows.Info->show();
  TLinkLabel* link = LinkByName(*windows.Info, label);
  QVERIFY(link);
  QCOMPARE(link->cursor().shape(), Qt::PointingHandCursor);
  QVERIFY(link->font().bold() && link->font().underline());

  // A press dragged off the label opens nothing.
  QTest::mousePress(link, Qt::LeftButton, {}, QPoint(2, 2));
  // The release point (-5, -5) lies outside the label, so the label must check where the button is
  // released, not only that a press and a release happened.
  QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(-5, -5));
  QVERIFY(windows.Fixture.Shell.Opened.empty());

  // A full click inside opens exactly one address through the recording shell, and the About
  // window stays open afterwards.
  QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, 2));
  QCOMPARE(windows.Fixture.Shell.Opened.size(), std::size_t(1));
  QCOMPARE(QString::fromStdString(windows.Fixture.Shell.Opened[0]), address);
  QVERIFY(windows.Info->isVisible());
}

void InfoFormTest::linkColourWhileHovered_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QColor>("hovered");
  // Every link starts and ends blue; only its colour while hovered differs, and the maker link
  // keeps blue then.
  QTest::newRow("maker keeps blue") << "MakerLinkLabel" << QColor(Qt::blue);
  QTest::newRow("converter") << "ConverterLinkLabel" << QColor(Qt::red);
  QTest::newRow("library") << "LibraryLinkLabel" << QColor(Qt::red);
  QTest::newRow("mail") << "MailLinkLabel" << QColor(Qt::red);
}

void InfoFormTest::linkColourWhileHovered() {
  QFETCH(QString, label);
  QFETCH(QColor, hovered);
  test::TAboutWindows windows;
  TLinkLabel* link = LinkByName(*windows.Info, label);
  QVERIFY(link);
  QCOMPARE(link->TextColor(), QColor(Qt::blue));
  // Enter and leave events are sent straight to the label, so no real pointer movement is needed,
  // and the colour must return to blue after leaving.
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
  QApplication::sendEvent(link, &enter);
  QCOMPARE(link->TextColor(), hovered);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(link, &leave);
  QCOMPARE(link->TextColor(), QColor(Qt::blue));
}

// A script of visits to the About window, separated by "|". In a visit, "yes",
// "no" and "closed" click the program's name and answer its question so;
// "ok" leaves through O.K., "closebox" through the title bar's close box.
void InfoFormTest::debugModeSwitch_data() {
  QTest::addColumn<QString>("script");
  QTest::addColumn<QString>("questions");  // E: the enable question, D: the disable question
  QTest::addColumn<bool>("debugMode");
  // Status is the expected text of status-bar panel 1 after the last visit, and debugMode the main
  // window's final state.
  QTest::addColumn<QString>("status");

  QTest::newRow("on, O.K.") << "yes ok"
                            << "E" << true << "Debugmode";
  QTest::newRow("on, then off in a later visit") << "yes ok | yes ok"
                                                 << "ED" << false << "";
  // The marker follows the mode only when the window is left through O.K.: "yes closebox" ends in
  // debug mode with an empty panel, and a later visit left by "ok" shows it.
  QTest::newRow("on, close box keeps the panel empty") << "yes closebox"
                                                       << "E" << true << "";
  QTest::newRow("on, close box, then O.K. shows it") << "yes closebox | ok"
                                                     << "E" << true << "Debugmode";
  // Switched off but left through the close box, the panel keeps the marker from the first visit.
  QTest::newRow("off, close box keeps the marker") << "yes ok | yes closebox"
                                                   << "ED" << false << "Debugmode";
  QTest::newRow("no leaves it off") << "no ok"
                                    << "E" << false << "";
  QTest::newRow("no leaves it on") << "yes ok | no ok"
                                   << "ED" << true << "Debugmode";
  QTest::newRow("box closed leaves it off") << "closed ok"
                                            << "E" << false << "";
  // Each click asks the question for the state it would switch to: "yes yes" shows E then D and
  // ends off, and in "yes no yes" the refused second click leaves the mode on, so the third asks D
  // again.
  QTest::newRow("two switches in one visit") << "yes yes ok"
                                             << "ED" << false << "";
  QTest::newRow("switch, refuse, switch back") << "yes no yes ok"
                                               << "EDD" << false << "";
  QTest::newRow("O.K. alone") << "ok"
                              << "" << false << "";
}

void InfoFormTest::debugModeSwitch() {
  QFETCH(QString, script);
  QFETCH(QString, questions);
  QFETCH(bool, debugMode);
  QFETCH(QString, status);

  test::TAboutWindows windows;
  TInfoForm& info = *windows.Info;
  // Each visit shows the window again, and the blanks around "|" are dropped by SkipEmptyParts in
  // the inner split.
  for (const QString& visit : script.split('|')) {
    info.show();
    for (const QString& step : visit.split(' ', Qt::SkipEmptyParts)) {
      if (step == "ok") {
        QTest::mouseClick(info.Button1, Qt::LeftButton);
        QVERIFY(!info.isVisible());
      } else if (step == "closebox") {
        QVERIFY(info.close());
        QVERIFY(!info.isVisible());
      } else {
        // The answer is queued before the click, because the question box appears while the click
        // is being handled.
        windows.Fixture.Boxes.Answer(step == "yes"  ? TMessageAnswer::Yes
                                     : step == "no" ? TMessageAnswer::No
                                                    : TMessageAnswer::Closed);
        QTest::mouseClick(info.ProgramNameLabel, Qt::LeftButton);
        // The switch never touches the status bar itself.
        QVERIFY(info.isVisible());
      }
    }
  }

  // The shown boxes must match the questions column in count, in order and in text, and each must
  // be a yes/no confirmation.
  const auto& shown = windows.Fixture.Boxes.Shown();
  QCOMPARE(shown.size(), std::size_t(questions.size()));
  for (std::size_t i = 0; i < shown.size(); ++i) {
    QCOMPARE(shown[i].Kind, TMessageKind::ConfirmYesNo);
    QCOMPARE(shown[i].Text, questions[int(i)] == 'E' ? kEnableQuestion : kDisableQuestion);
  }
  // No queued answer is left unused, so every click asked exactly one question.
  QCOMPARE(windows.Fixture.Boxes.Unanswered(), 0);
  QCOMPARE(windows.Main->DebugMode(), debugMode);
  QCOMPARE(QString::fromStdString(windows.Main->StatusText(1)), status);
}

void InfoFormTest::questionsComeFromTheLanguageFile() {
  // A language section with CRLF line ends; its empty DisableDebugModeQuery entry is used as it
  // stands rather than replaced by the default.
  test::TAboutWindows windows("[INFO WINDOW]\r\nEnableDebugModeQuery=Debug on?\r\nDisableDebugModeQuery=\r\n");
  windows.Fixture.Boxes.Answer(TMessageAnswer::Yes);
  windows.Fixture.Boxes.Answer(TMessageAnswer::Yes);
  // Calling the click handler directly twice with two yes answers switches on, then off, so both
  // questions are shown.
  windows.Info->ProgramNameLabelClick();
  windows.Info->ProgramNameLabelClick();
  const auto& shown = windows.Fixture.Boxes.Shown();
  QCOMPARE(shown.size(), std::size_t(2));
  QCOMPARE(shown[0].Text, std::string("Debug on?"));
  QCOMPARE(shown[1].Text, std::string());  // an empty entry is an empty question
}

void InfoFormTest::infoButtonShowsTheWindowModallyAboveTheMainWindow() {
  test::TAboutWindows windows;
  windows.Main->show();
  bool seen = false;
  // WhenModal runs the lambda once the next modal window is open, because the click on InfoButton
  // does not return until the About window closes.
  test::WhenModal([&](QWidget* modal) {
    QCOMPARE(modal, static_cast<QWidget*>(windows.Info));
    QCOMPARE(windows.Info->parentWidget(), static_cast<QWidget*>(windows.Main.get()));
    seen = true;
    windows.Fixture.Boxes.Answer(TMessageAnswer::Yes);
    QTest::mouseClick(windows.Info->ProgramNameLabel, Qt::LeftButton);
    // Enter closes the window, ends the modal loop and lets the click below return; the debug mode
    // then shows in the status bar because the window was left through O.K.
    QTest::keyClick(windows.Info, Qt::Key_Return);  // Enter presses O.K.
  });
  QTest::mouseClick(windows.Main->InfoButton, Qt::LeftButton);
  QVERIFY(seen);
  QVERIFY(!windows.Info->isVisible());
  QVERIFY(windows.Main->DebugMode());
  QCOMPARE(windows.Main->StatusText(1), std::string("Debugmode"));
}

// The editor opens modally from inside the About window's own modal loop, so WhenModal calls are
// nested, inner for the editor and outer for the About window.
void InfoFormTest::savedTranslateButtonTextShowsAtOnce() {
  test::TAboutWindows windows;
  windows.Main->show();
  QString editorRow26, infoCaptionAfterSave;
  test::WhenModal([&](QWidget* about) {
    QCOMPARE(about, static_cast<QWidget*>(windows.Info));
    test::WhenModal([&](QWidget* editor) {
      QCOMPARE(editor, static_cast<QWidget*>(windows.Translate));
      // Above the About window, which stays open beneath it.
      QCOMPARE(windows.Translate->parentWidget(), static_cast<QWidget*>(windows.Info));
      QVERIFY(windows.Info->isVisible());
      // Row 26, column 1 of the editor's grid holds the translate button's caption; its default
      // there ends in dots, unlike the About window's own default.
      editorRow26 = windows.Translate->TranslateGrid->item(26, 1)->text();
      windows.Translate->TranslateGrid->item(26, 1)->setText(Utf8("Übersetzen!"));
      QTest::mouseClick(windows.Translate->SaveTranslationButton, Qt::LeftButton);
    });
    QTest::mouseClick(windows.Info->TranslateButton, Qt::LeftButton);
    // The caption is read after the editor has closed and before the About window is reopened, so
    // the saved text must reach the button immediately.
    infoCaptionAfterSave = windows.Info->TranslateButton->text();
    QVERIFY(windows.Info->isVisible());
    QTest::mouseClick(windows.Info->Button1, Qt::LeftButton);
  });
  QTest::mouseClick(windows.Main->InfoButton, Qt::LeftButton);

  QCOMPARE(editorRow26, Utf8("Programm übersetzen..."));
  QCOMPARE(infoCaptionAfterSave, Utf8("Übersetzen!"));
  QVERIFY(!windows.Translate->isVisible());
  // Saving a translation shows no message box.
  QCOMPARE(windows.Fixture.Boxes.Shown().size(), std::size_t(0));
}

void InfoFormTest::debugModeRunShowsCommandsAndConvertsNothing() {
  test::TAboutWindows windows;
  test::TTempDir sources;
  // Any earlier copy is removed first, because std::filesystem::copy_file with default options
  // fails when the target exists.
  const std::string converter = windows.Fixture.AppDir() + "ssrc.exe";
  std::filesystem::remove(converter);
  std::filesystem::copy_file(RATEMILL_TEST_CONVERTER, converter);
  // The converter stand-in notes every call here.
  const std::string record = sources / "calls.txt";
  // The test converter writes its calls to this file, so the file exists only if the converter was
  // started.
  qputenv("RATEMILL_TC_RECORD", QByteArray::fromStdString(record));
  windows.Main->show();

  // Toggles debug mode through the About window with a yes answer and leaves through O.K., so the
  // status panel follows the new state.
  auto switchInAbout = [&] {
    test::WhenModal([&](QWidget*) {
      windows.Fixture.Boxes.Answer(TMessageAnswer::Yes);
      QTest::mouseClick(windows.Info->ProgramNameLabel, Qt::LeftButton);
      QTest::mouseClick(windows.Info->Button1, Qt::LeftButton);
    });
    QTest::mouseClick(windows.Main->InfoButton, Qt::LeftButton);
  };
  auto addSource = [&](const std::string& name) {
    test::WriteWav(sources / name, 44100, 16, 2, 10000);
    windows.Main->FileList->addItem(QString::fromStdString(sources / name));
  };

  switchInAbout();
  QCOMPARE(windows.Main->StatusText(1), std::string("Debugmode"));
  for (const char* name : {"a.wav", "b.wav", "c.wav"}) addSource(name);
  // One Ok answer is queued for each source's box; ClearShown drops the earlier question so only
  // the run's boxes are counted.
  for (int i = 0; i < 3; ++i) windows.Fixture.Boxes.Answer(TMessageAnswer::Ok);
  windows.Fixture.Boxes.ClearShown();
  QTest::mouseClick(windows.Main->StartButton, Qt::LeftButton);

  const auto& shown = windows.Fixture.Boxes.Shown();
  QCOMPARE(shown.size(), std::size_t(3));
  const char* names[] = {"a", "b", "c"};
  for (std::size_t i = 0; i < shown.size(); ++i) {
    QCOMPARE(shown[i].Kind, TMessageKind::PlainOk);
    const std::string source = sources / (std::string(names[i]) + ".wav");
    // Each box must contain its source path in double quotes, in the list's order.
    QVERIFY2(shown[i].Text.find("\"" + source + "\"") != std::string::npos, shown[i].Text.c_str());
  }
  // With no record file the converter never ran; the folder holding only the sources shows no
  // output was written, and the list is still emptied as after a run.
  QVERIFY(!std::filesystem::exists(record));
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(sources.Path())) ++files;
  QCOMPARE(files, 3);  // the three sources, no output
  QCOMPARE(windows.Main->FileList->count(), 0);

  // Switched off again, the same kind of run converts.
  switchInAbout();
  QVERIFY(!windows.Main->DebugMode());
  QCOMPARE(windows.Main->StatusText(1), std::string());
  addSource("a.wav");
  windows.Fixture.Boxes.ClearShown();
  QTest::mouseClick(windows.Main->StartButton, Qt::LeftButton);
  // Cleared right after the run so later tests start no record.
  qunsetenv("RATEMILL_TC_RECORD");
  QCOMPARE(windows.Fixture.Boxes.Shown().size(), std::size_t(0));
  QVERIFY(std::filesystem::exists(record));
  files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(sources.Path())) ++files;
  // Five entries: three sources, the record and the one output written for a.wav.
  QCOMPARE(files, 5);  // the sources, the record and one output
}

QTEST_MAIN(InfoFormTest)
#include "InfoFormTest.moc"
