// Start-up of the main window with and without the converter, its controls'
// initial states, the temporary-file edit and closing.
#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QToolButton>
#include <filesystem>
#include <thread>

#include "GuiFixture.h"
#include "frontend/FilenameEdit.h"
#include "frontend/MainForm.h"
#include "frontend/UpDown.h"

using namespace ratemill;
using platform::TMessageAnswer;
using platform::TMessageKind;

namespace {

// The page that the fixture's shell must have been asked to open, as its only entry, when the
// missing-converter box is answered Yes.
const std::string kDownloadAddress = "https://shibatch.sourceforge.net/";

// Used after the form has been closed and destroyed, so files written while the form shuts down
// are counted too.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// The control that Tab moves to from `widget`, as the toolkit picks it.
QWidget* NextTabStop(QWidget* widget) {
  // Follows the focus chain from the control and stops once it comes back round to the start, so a
  // chain with no other stop gives null instead of looping forever.
  for (QWidget* next = widget->nextInFocusChain(); next != widget; next = next->nextInFocusChain()) {
    if (widget->isAncestorOf(next)) continue;  // a control's own parts, such as a spin box's edit
    // Hidden or disabled controls are passed over; that is why the high-precision box, hidden
    // without its converter, is not a stop in concurrentConversionsOption.
    if ((next->focusPolicy() & Qt::TabFocus) && next->isVisible() && next->isEnabled()) return next;
  }
  return nullptr;
}

}  // namespace

// Each private slot is one Qt test, and a slot with a _data partner runs once for each row that
// partner adds, reading the row's columns by name with QFETCH. Every test builds its own fixture,
// so no files, boxes or dialogs carry over from one test to the next.
class StartupTest : public QObject {
  Q_OBJECT

 private slots:
  void missingConverterShowsBoxAndEnds_data();
  void missingConverterShowsBoxAndEnds();
  void converterPresentOpensWindow_data();
  void converterPresentOpensWindow();
  void secondStartWithLogFolderPresent();
  void initialStatesOfTheWindow();
  void concurrentConversionsOption();
  void optionControlsDoNotOverlap();
  void storedHighPrecisionChoice_data();
  void storedHighPrecisionChoice();
  void tempFileBoxSwitchesTheEditAndKeepsThePath();
  void browsingForTheTempFile_data();
  void browsingForTheTempFile();
  void spinnerStepsTheAttenuationText_data();
  void spinnerStepsTheAttenuationText();
  void closeWritesSettingsEvenWhenNothingChanged();
  void failedSaveIsShownAndTheWindowStillCloses();
};

// The columns are the language file's text, the answer the fake box returns, and the message
// expected once the program folder is put in.
void StartupTest::missingConverterShowsBoxAndEnds_data() {
  QTest::addColumn<QString>("language");  // empty: no language file
  QTest::addColumn<bool>("answerYes");
  QTest::addColumn<QString>("expectedText");  // "<dir>" stands for the program's folder

  const QString defaultText = QString::fromUtf8(
      "Die Datei \"ssrc.exe\" wurde nicht im Programmverzeichnis gefunden. Sie können das Programm SSRC unter "
      "https://shibatch.sourceforge.net/ herunterladen und die benötigte EXE-Datei in das Verzeichnis \"<dir>\" "
      "kopieren.\r\nWollen Sie die Downloadseite von SSRC aufrufen?");
  QTest::newRow("default text, yes") << QString() << true << defaultText;
  QTest::newRow("default text, no") << QString() << false << defaultText;
  // The section and key match in any letter case, and every spelling of the marker becomes CR LF,
  // so this row expects "Missing in <dir>", "Download?" and "end" on three lines.
  QTest::newRow("translated, markers in mixed case")
      << "[MAIN WINDOW]\r\nmissingssrc=Missing in %s[[LineBreak]]Download?[[LINEBREAK]]end\r\n"
      << false << "Missing in <dir>\r\nDownload?\r\nend";
  // Only the first %s becomes the folder; the second %s, the %d and the lone percent sign pass
  // through unchanged.
  QTest::newRow("several directives") << "[main window]\nMissingSSRC=%s %s %d %\n" << true << "<dir> %s %d %";
  QTest::newRow("lone percent") << "[main window]\nMissingSSRC=%\n" << false << "%";
  // "100%s%%" becomes "100<dir>%%": the doubled percent sign after the placeholder stays doubled.
  QTest::newRow("percent after the placeholder") << "[main window]\nMissingSSRC=100%s%%\n" << false << "100<dir>%%";
  QTest::newRow("no placeholder") << "[main window]\nMissingSSRC=Fehlt.\n" << false << "Fehlt.";
}

void StartupTest::missingConverterShowsBoxAndEnds() {
  QFETCH(QString, language);
  QFETCH(bool, answerYes);
  QFETCH(QString, expectedText);

  test::TGuiFixture fixture;
  // Only the high-precision converter is present, and start-up still treats the converter as
  // missing.
  fixture.AddHPConverter();  // the high-precision build alone does not do
  if (!language.isEmpty()) fixture.WriteLanguage(language.toStdString());
  // The fake message box returns this answer to the one box that start-up shows.
  fixture.Boxes.Answer(answerYes ? TMessageAnswer::Yes : TMessageAnswer::No);

  // Building the form runs the converter check, and with the converter missing the form ends
  // instead of opening.
  auto form = fixture.CreateMainForm();

  QVERIFY(form->Terminated());
  QCOMPARE(fixture.Boxes.Shown().size(), std::size_t{1});
  QCOMPARE(fixture.Boxes.Shown()[0].Kind, TMessageKind::ErrorYesNo);
  // The program folder is known only at run time, so "<dir>" in the expected text is replaced here
  // before the two texts are compared.
  const QString expected = QString(expectedText).replace("<dir>", QString::fromStdString(fixture.AppDir()));
  QCOMPARE(QString::fromStdString(fixture.Boxes.Shown()[0].Text), expected);
  // Yes asks the shell to open the download page once; No opens nothing at all.
  if (answerYes) {
    QCOMPARE(fixture.Shell.Opened, std::vector<std::string>{kDownloadAddress});
  } else {
    QVERIFY(fixture.Shell.Opened.empty());
  }

  // Nothing of the settings is touched, not even by closing what was created.
  QVERIFY(form->SettingsFile().empty());
  // Closing and then destroying the form must still create neither a settings file nor a log
  // folder.
  form->close();
  form.reset();
  QVERIFY(!Exists(fixture.SettingsFile()));
  QVERIFY(!Exists(fixture.AppDir() + "log"));
}

void StartupTest::converterPresentOpensWindow_data() {
  QTest::addColumn<bool>("withHP");
  QTest::newRow("converter only") << false;
  QTest::newRow("with the high-precision build") << true;
}

// With the converter present no box is shown and nothing is opened, and start-up goes on to create
// the log folder and pick the settings file.
void StartupTest::converterPresentOpensWindow() {
  QFETCH(bool, withHP);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  if (withHP) fixture.AddHPConverter();

  auto form = fixture.CreateMainForm();

  QVERIFY(!form->Terminated());
  QVERIFY(fixture.Boxes.Shown().empty());
  QVERIFY(fixture.Shell.Opened.empty());
  // The high-precision box is shown exactly when its converter is present.
  QCOMPARE(!form->HPCheckbox->isHidden(), withHP);
  QVERIFY(std::filesystem::is_directory(fixture.AppDir() + "log"));
  // The settings file is a file with a fixed name inside the program folder.
  QCOMPARE(form->SettingsFile(), fixture.AppDir() + "Ratemill.ini");
  QVERIFY(!form->DebugMode());

  // German texts without a language file.
  QCOMPARE(form->StartButton->text(), QString("&Start"));
  QCOMPARE(form->GroupOptions->title(), QString("Optionen"));
  QCOMPARE(form->FilesGroupBox->title(), QString("Dateien"));
  QCOMPARE(form->ComboSampleRate->itemText(0), QString::fromUtf8("nicht ändern"));
  QCOMPARE(form->HPCheckbox->text(), QString("Benutze SSRC_HP.exe"));
  QCOMPARE(form->MessageText(TTextId::NoFilesSelected), std::string("Achtung! Keine Dateien ausgewählt!"));
}

// The second start finds the log folder left by the first one and must neither fail nor show a
// box; a stray file in the program folder does not get in the way.
void StartupTest::secondStartWithLogFolderPresent() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  test::WriteFile(fixture.AppDir() + "keep.txt", "x");
  for (int start = 0; start < 2; ++start) {
    auto form = fixture.CreateMainForm();
    QVERIFY(!form->Terminated());
    // close returns true only when the window accepted the close.
    QVERIFY(form->close());
  }
  QVERIFY(std::filesystem::is_directory(fixture.AppDir() + "log"));
  // Two starts and two closes leave the log folder present but empty.
  QVERIFY(std::filesystem::is_empty(fixture.AppDir() + "log"));
  QVERIFY(fixture.Boxes.Shown().empty());
}

void StartupTest::initialStatesOfTheWindow() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  // Waiting until the window is exposed makes sizes, visibility and geometry real before they are
  // read.
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));

  QCOMPARE(form->windowTitle(), QString("Ratemill"));
  // The classic size is where the window opens and the least it takes;
  // larger is allowed, for the file list of a big run.
  QCOMPARE(form->size(), QSize(472, 618));
  QCOMPARE(form->minimumSize(), QSize(472, 618));
  // The maximum is larger than the classic size in both directions, so the window can grow.
  QVERIFY(form->maximumSize().width() > 472 && form->maximumSize().height() > 618);
  QVERIFY(form->windowFlags() & Qt::WindowMaximizeButtonHint);
  QVERIFY(form->windowFlags() & Qt::WindowMinimizeButtonHint);
  // The window font is set by family and by pixel size.
  QCOMPARE(form->font().family(), QString("MS Sans Serif"));
  QCOMPARE(form->font().pixelSize(), 11);

  // Gathers a combo box's item texts in order, so each whole list is checked in one comparison.
  auto items = [](const QComboBox* combo) {
    QStringList list;
    for (int i = 0; i < combo->count(); ++i) list << combo->itemText(i);
    return list;
  };
  QCOMPARE(items(form->ComboSampleRate),
           QStringList({QString::fromUtf8("nicht ändern"), "32000", "44100", "48000", "96000", "192000"}));
  QCOMPARE(items(form->ComboBits), QStringList({QString::fromUtf8("nicht ändern"), "8", "16", "24"}));
  QCOMPARE(items(form->NoiseComboBox), QStringList({"default", "0", "1", "2"}));
  QCOMPARE(items(form->PrioComboBox), QStringList({"niedrig", "normal", "hoch"}));
  // Priority starts on its middle item, "normal".
  QCOMPARE(form->PrioComboBox->currentIndex(), 1);
  QVERIFY(!form->UseOldBatchModeCheckbox->isChecked());
  QCOMPARE(form->Dither1Option->text(), QString("No noise shaping"));
  QCOMPARE(form->Dither4Option->text(), QString("less dither amplitude than type 3"));
  QCOMPARE(form->MinusLabel->text(), QString("-"));
  QCOMPARE(form->InfoButton->text(), QString("Info..."));
  QCOMPARE(form->FileList->count(), 0);
  QCOMPARE(form->FileList->selectionMode(), QAbstractItemView::ExtendedSelection);
  QVERIFY(form->TargetDirectoryEdit->text().isEmpty());
  // This range and step bound the attenuation edit; spinnerStepsTheAttenuationText shows how the
  // clicks use them.
  QCOMPARE(form->UpDownButtons->Min(), 0);
  QCOMPARE(form->UpDownButtons->Max(), 100);
  QCOMPARE(form->UpDownButtons->Increment(), 1);

  // Cancel starts hidden and shares Start's parent and geometry, so the two buttons take turns in
  // one place.
  QVERIFY(form->StartButton->isVisible());
  QVERIFY(!form->CancelButton->isVisible());
  QCOMPARE(form->CancelButton->geometry(), form->StartButton->geometry());
  QCOMPARE(form->CancelButton->parentWidget(), form->StartButton->parentWidget());

  QCOMPARE(form->statusBar(), form->StatusBar);
  // Both status panels start empty; panel 1 is the one that holds the debug marker.
  QCOMPARE(form->StatusText(0), std::string());
  QCOMPARE(form->StatusText(1), std::string());
  form->SetStatusText(1, "Debugmode");
  QCOMPARE(form->StatusText(1), std::string("Debugmode"));
  // The marker must show whole in whatever font stands in for the window's.
  const auto panels = form->StatusBar->findChildren<QLabel*>();
  // The panel is found by its text, because panels are reached only as QLabel children of the
  // status bar.
  const auto marker = std::find_if(panels.begin(), panels.end(), [](QLabel* l) { return l->text() == "Debugmode"; });
  QVERIFY(marker != panels.end());
  // The label's content width must be at least the drawn width of the text, so no letter is cut
  // off.
  QVERIFY((*marker)->contentsRect().width() >= (*marker)->fontMetrics().horizontalAdvance("Debugmode"));
}

void StartupTest::concurrentConversionsOption() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  QSpinBox* spin = form->ConcurrentJobsSpinBox;

  QCOMPARE(spin->minimum(), 1);
  QCOMPARE(spin->maximum(), 64);
  // The default is the hardware thread count clamped to 1..64; for example a reported 0 gives 1,
  // and 128 gives 64.
  QCOMPARE(spin->value(), std::max(1, std::min(64, int(std::thread::hardware_concurrency()))));
  QCOMPARE(form->LabelConcurrentJobs->text(), QString("&Gleichzeitige Konvertierungen"));
  // The label's buddy is the spin box, so the label's mnemonic moves focus onto it.
  QCOMPARE(form->LabelConcurrentJobs->buddy(), static_cast<QWidget*>(spin));
  QCOMPARE(spin->accessibleName(), QString("Gleichzeitige Konvertierungen"));
  // Only the Tab bit of the policy is compared.
  QCOMPARE(spin->focusPolicy() & Qt::TabFocus, Qt::TabFocus);
  // Reached by Tab from the option before it, and left to the metadata
  // option beside it (the high-precision box is hidden without its
  // converter), then to the file list.
  QCOMPARE(NextTabStop(form->UseOldBatchModeCheckbox), static_cast<QWidget*>(spin));
  QCOMPARE(NextTabStop(spin), static_cast<QWidget*>(form->CopyMetadataCheckBox));
  QCOMPARE(NextTabStop(form->CopyMetadataCheckBox), static_cast<QWidget*>(form->FileList));
  // Keeping whole outputs follows "fast", beside which it stands.
  QCOMPARE(NextTabStop(form->CheckFast), static_cast<QWidget*>(form->SkipExistingCheckBox));

  // ConcurrentJobs gives the spin box value only while old batch mode and debug mode are both off;
  // either one forces 1, and turning both off again brings back 5.
  spin->setValue(5);
  QCOMPARE(form->ConcurrentJobs(), 5);
  // The old batch way and debug mode go file by file whatever the option says.
  form->UseOldBatchModeCheckbox->setChecked(true);
  QCOMPARE(form->ConcurrentJobs(), 1);
  form->UseOldBatchModeCheckbox->setChecked(false);
  form->SetDebugMode(true);
  QCOMPARE(form->ConcurrentJobs(), 1);
  form->SetDebugMode(false);
  QCOMPARE(form->ConcurrentJobs(), 5);
}

// Fixed positions leave every control of a group, the high-precision box
// included, whole and apart from its neighbours, and the groups apart.
void StartupTest::optionControlsDoNotOverlap() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  fixture.AddHPConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));

  // Only direct, visible children are compared, so hidden controls and the inner parts of compound
  // controls are left out.
  for (QGroupBox* group : {form->GroupOptions, form->FilesGroupBox}) {
    QList<QWidget*> controls;
    for (QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (child->isVisible()) controls << child;
    }
    for (int i = 0; i < controls.size(); ++i) {
      const QWidget* a = controls[i];
      // Each control lies wholly inside its group's rectangle; a failure names the control's
      // class.
      QVERIFY2(group->rect().contains(a->geometry()), a->metaObject()->className());
      for (int j = i + 1; j < controls.size(); ++j) {
        const QWidget* b = controls[j];
        // Each pair is compared once, since j starts after i; a failure names both classes and
        // their top edges.
        QVERIFY2(!a->geometry().intersects(b->geometry()),
                 qPrintable(QString("%1 and %2 at %3,%4")
                                .arg(a->metaObject()->className(), b->metaObject()->className())
                                .arg(a->geometry().top())
                                .arg(b->geometry().top())));
      }
    }
  }
  QVERIFY(!form->GroupOptions->geometry().intersects(form->FilesGroupBox->geometry()));
  QVERIFY(form->centralWidget()->rect().contains(form->FilesGroupBox->geometry()));
  // The label is wide enough for its German text.
  QLabel* label = form->LabelConcurrentJobs;
  // sizeHint is the width the label's text needs in the current font.
  QVERIFY(label->width() >= label->sizeHint().width());
}

void StartupTest::storedHighPrecisionChoice_data() {
  QTest::addColumn<bool>("withHP");
  QTest::addColumn<QString>("stored");
  QTest::addColumn<bool>("checked");
  QTest::newRow("chosen and there") << true << "1" << true;
  QTest::newRow("not chosen and there") << true << "0" << false;
  QTest::newRow("chosen but gone") << false << "1" << false;
  QTest::newRow("not chosen and gone") << false << "0" << false;
}

// A stored choice of the high-precision build whose converter is gone is
// dropped at start-up, where the hidden box would have kept it for good.
void StartupTest::storedHighPrecisionChoice() {
  QFETCH(bool, withHP);
  QFETCH(QString, stored);
  QFETCH(bool, checked);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  if (withHP) fixture.AddHPConverter();
  // The stored choice is written before start under the German section name, with CR LF line ends.
  fixture.WriteSettings("[Einstellungen]\r\nbenutzeHP=" + stored.toStdString() + "\r\n");

  auto form = fixture.CreateMainForm();

  // The box is checked only when the stored value is 1 and the converter is present; "chosen but
  // gone" comes up unchecked.
  QCOMPARE(form->HPCheckbox->isChecked(), checked);
  QCOMPARE(form->HPCheckbox->isHidden(), !withHP);
  // Closing writes the settings, and the stored value follows the box, so a dropped choice is
  // written back as 0.
  QVERIFY(form->close());
  const std::string written = test::ReadFile(fixture.SettingsFile());
  const std::string expected = std::string("benutzeHP=") + (checked ? "1" : "0") + "\r\n";
  QVERIFY2(written.find(expected) != std::string::npos, written.c_str());
}

void StartupTest::tempFileBoxSwitchesTheEditAndKeepsThePath() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  TFilenameEdit* edit = form->TempFilenameEdit;

  // Before the box is ticked the edit is read-only and browsing is off, so typed keys leave the
  // name empty.
  QVERIFY(edit->ReadOnly());
  QVERIFY(!edit->BrowseButton()->isEnabled());
  QTest::keyClicks(edit->Edit(), "typed");
  QCOMPARE(edit->FileName(), std::string());

  // Ticking the box makes the edit writable and enables browsing, and a typed path containing a
  // blank is taken whole.
  QTest::mouseClick(form->TempFileCheckBox, Qt::LeftButton);
  QVERIFY(form->TempFileCheckBox->isChecked());
  QVERIFY(!edit->ReadOnly());
  QVERIFY(edit->BrowseButton()->isEnabled());
  QTest::keyClicks(edit->Edit(), "/tmp/a b.tmp");
  QCOMPARE(edit->FileName(), std::string("/tmp/a b.tmp"));

  // Unticking makes the edit read-only again but keeps the path that was typed.
  QTest::mouseClick(form->TempFileCheckBox, Qt::LeftButton);
  QVERIFY(edit->ReadOnly());
  QCOMPARE(edit->FileName(), std::string("/tmp/a b.tmp"));
  // Read-only takes no browsing either, however it is asked for.
  edit->Browse();
  QVERIFY(fixture.Dialogs.ChooseFileRequests.empty());
  QCOMPARE(edit->FileName(), std::string("/tmp/a b.tmp"));
}

void StartupTest::browsingForTheTempFile_data() {
  QTest::addColumn<bool>("cancel");
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("expected");
  // Cancelling leaves the edit empty, not the old path, because the edit is emptied before the
  // dialog opens.
  QTest::newRow("cancelled") << true << QString() << QString();
  QTest::newRow("chosen path with blanks") << false << "/tmp/my temp/x.raw"
                                           << "/tmp/my temp/x.raw";
}

void StartupTest::browsingForTheTempFile() {
  QFETCH(bool, cancel);
  QFETCH(QString, chosen);
  QFETCH(QString, expected);

  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  // The box is ticked so the browse button works, and an old path is set so the test can see it
  // being cleared.
  form->TempFileCheckBox->setChecked(true);
  form->TempFilenameEdit->SetFileName("/old/path.tmp");
  // The fake dialog returns the queued answer on its next request: no value stands for Cancel.
  if (cancel) {
    fixture.Dialogs.NextChooseFile(std::nullopt);
  } else {
    fixture.Dialogs.NextChooseFile(chosen.toStdString());
  }

  QTest::mouseClick(form->TempFilenameEdit->BrowseButton(), Qt::LeftButton);

  QCOMPARE(fixture.Dialogs.ChooseFileRequests.size(), std::size_t{1});
  // The edit is emptied before the dialog opens.
  QCOMPARE(fixture.Dialogs.ChooseFileRequests[0].InitialPath, std::string());
  QCOMPARE(QString::fromStdString(form->TempFilenameEdit->FileName()), expected);
}

// The columns are the edit's text before the click, which button is clicked, and the text after
// it.
void StartupTest::spinnerStepsTheAttenuationText_data() {
  QTest::addColumn<QString>("before");
  QTest::addColumn<bool>("up");
  QTest::addColumn<QString>("after");
  QTest::newRow("up from 0") << "0" << true << "1";
  QTest::newRow("down from 50") << "50" << false << "49";
  QTest::newRow("up at the top") << "100" << true << "100";
  QTest::newRow("down at the bottom") << "0" << false << "0";
  // The step is taken first and the result is then clamped to 0..100: 150 down gives 149 and then
  // 100, while -5 up gives -4 and then 0.
  QTest::newRow("above the range") << "150" << false << "100";
  QTest::newRow("below the range") << "-5" << true << "0";
  // "00" reads as 0, so a click up gives 1.
  QTest::newRow("leading zero") << "00" << true << "1";
  // Text that is not a number counts as 0: up gives 1, and down gives -1, which is clamped to 0;
  // the empty text behaves the same way.
  QTest::newRow("letters start from the bottom, up") << "abc" << true << "1";
  QTest::newRow("letters start from the bottom, down") << "abc" << false << "0";
  QTest::newRow("empty") << "" << true << "1";
}

void StartupTest::spinnerStepsTheAttenuationText() {
  QFETCH(QString, before);
  QFETCH(bool, up);
  QFETCH(QString, after);

  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  form->AttenuateDBEdit->setText(before);
  // Text set directly is neither checked nor reformatted; only a click turns it into a number.
  QCOMPARE(form->AttenuateDBEdit->text(), before);  // free text until a click

  QTest::mouseClick(up ? form->UpDownButtons->UpButton() : form->UpDownButtons->DownButton(), Qt::LeftButton);

  QCOMPARE(form->AttenuateDBEdit->text(), after);
}

// Closing without any change still writes the settings file, with its section and a dither value.
void StartupTest::closeWritesSettingsEvenWhenNothingChanged() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->show();
  // No settings file exists before the close, so whatever is read afterwards was written by the
  // close.
  QVERIFY(!Exists(fixture.SettingsFile()));

  QVERIFY(form->close());

  const std::string written = test::ReadFile(fixture.SettingsFile());
  QVERIFY2(written.find("[Einstellungen]") != std::string::npos, written.c_str());
  QVERIFY2(written.find("Dither=0") != std::string::npos, written.c_str());
  QVERIFY(fixture.Boxes.Shown().empty());
}

void StartupTest::failedSaveIsShownAndTheWindowStillCloses() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  // A folder where the settings file belongs cannot be written, not even by root.
  std::filesystem::create_directory(fixture.SettingsFile());
  auto form = fixture.CreateMainForm();
  form->show();
  QVERIFY(QTest::qWaitForWindowExposed(form.get()));
  // The fake box answers the write error with Ok.
  fixture.Boxes.Answer(TMessageAnswer::Ok);

  // close still returns true and the window is hidden even though the write failed.
  QVERIFY(form->close());

  QVERIFY(!form->isVisible());
  QCOMPARE(fixture.Boxes.Shown().size(), std::size_t{1});
  QCOMPARE(fixture.Boxes.Shown()[0].Kind, TMessageKind::ErrorOk);
  // Exactly one Ok error box is shown, and it names the settings path it could not write.
  QCOMPARE(fixture.Boxes.Shown()[0].Text, "In " + fixture.SettingsFile() + " kann nicht geschrieben werden");
}

QTEST_MAIN(StartupTest)
#include "StartupTest.moc"
