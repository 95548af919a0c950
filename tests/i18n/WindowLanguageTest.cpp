// The language file applied to the main window, the About window and the
// translation editor.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <filesystem>
#include <functional>

#include "GuiFixture.h"
#include "about/InfoForm.h"
#include "batch/RunJournal.h"
#include "frontend/ConsoleOutputForm.h"
#include "frontend/MainForm.h"
#include "frontend/RunStatusModel.h"
#include "i18n/TextCatalogue.h"
#include "i18n/TranslateForm.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"

using namespace ratemill;

namespace {

// Every caption the main window takes from the file, by its key.
struct TCaption {
  // The key as spelled in the language file's main window section; WindowDefault looks up the
  // catalogue by the same key.
  const char* Key;
  // Reads the current text of this key's control, or of its message, from a form.
  std::function<QString(const TMainForm&)> Text;
};

// Message texts are kept as std::string on the form, so they are converted for comparison with the
// Qt captions.
QString Message(const TMainForm& form, TTextId id) { return QString::fromStdString(form.MessageText(id)); }

// A fresh list is built on each call, and the same list drives both the defaults test and the
// one-key-per-text test, so a caption added here is checked in both. Some keys differ from their
// TTextId names; for example StatusCheckingParameters maps to StatusCheckParameters.
std::vector<TCaption> MainWindowCaptions() {
  return {
      {"BatchButton", [](const TMainForm& f) { return f.BatchAddFilesButton->text(); }},
      {"GroupFiles", [](const TMainForm& f) { return f.FilesGroupBox->title(); }},
      {"GroupOptions", [](const TMainForm& f) { return f.GroupOptions->title(); }},
      {"OpenButton", [](const TMainForm& f) { return f.OpenButton->text(); }},
      {"DeleteButton", [](const TMainForm& f) { return f.DeleteButton->text(); }},
      {"CancelButton", [](const TMainForm& f) { return f.CancelButton->text(); }},
      {"FindFolderButton", [](const TMainForm& f) { return f.FindFolderButton->text(); }},
      {"LabelSampleRate", [](const TMainForm& f) { return f.LabelSampleRate->text(); }},
      {"DontChangeSampleRate", [](const TMainForm& f) { return f.ComboSampleRate->itemText(0); }},
      {"DontChangeBitRate", [](const TMainForm& f) { return f.ComboBits->itemText(0); }},
      {"LabelAttenuation", [](const TMainForm& f) { return f.LabelAttenuation->text(); }},
      {"LabelTargetDir", [](const TMainForm& f) { return f.LabelTargetDir->text(); }},
      {"LabelBits", [](const TMainForm& f) { return f.LabelBits->text(); }},
      {"LabelPDFofNoise", [](const TMainForm& f) { return f.LabelPDFofNoise->text(); }},
      {"CheckFast", [](const TMainForm& f) { return f.CheckFast->text(); }},
      {"CheckTwoPass", [](const TMainForm& f) { return f.CheckTwoPass->text(); }},
      {"CheckNormalize", [](const TMainForm& f) { return f.CheckNormalize->text(); }},
      {"GroupDither", [](const TMainForm& f) { return f.GroupDither->title(); }},
      {"StartButton", [](const TMainForm& f) { return f.StartButton->text(); }},
      {"TempFileCheckBox", [](const TMainForm& f) { return f.TempFileCheckBox->text(); }},
      {"HPCheckbox", [](const TMainForm& f) { return f.HPCheckbox->text(); }},
      {"UseOldBatchModeLabel", [](const TMainForm& f) { return f.UseOldBatchModeCheckbox->text(); }},
      {"PrioForSSRCLabel", [](const TMainForm& f) { return f.PrioForSSRCLabel->text(); }},
      {"PrioLow", [](const TMainForm& f) { return f.PrioComboBox->itemText(0); }},
      {"PrioNormal", [](const TMainForm& f) { return f.PrioComboBox->itemText(1); }},
      {"PrioHigh", [](const TMainForm& f) { return f.PrioComboBox->itemText(2); }},
      {"LabelConcurrentJobs", [](const TMainForm& f) { return f.LabelConcurrentJobs->text(); }},
      {"MissingSSRC", [](const TMainForm& f) { return Message(f, TTextId::MissingSSRC); }},
      {"NoFilesSelected", [](const TMainForm& f) { return Message(f, TTextId::NoFilesSelected); }},
      {"CreateNewDirQuery", [](const TMainForm& f) { return Message(f, TTextId::CreateNewDirQuery); }},
      {"StatusCheckingParameters", [](const TMainForm& f) { return Message(f, TTextId::StatusCheckParameters); }},
      {"StatusProcessingFile", [](const TMainForm& f) { return Message(f, TTextId::StatusProcessFile); }},
      {"NoTmpFileName", [](const TMainForm& f) { return Message(f, TTextId::NoTmpFileName); }},
      {"InvalidAttenuation", [](const TMainForm& f) { return Message(f, TTextId::InvalidAttenuation); }},
      {"ProgressCount", [](const TMainForm& f) { return Message(f, TTextId::ProgressCount); }},
      {"ProgressTimeLeft", [](const TMainForm& f) { return Message(f, TTextId::ProgressTimeLeft); }},
      {"SummaryFiles", [](const TMainForm& f) { return Message(f, TTextId::SummaryFiles); }},
      {"SummaryOneFile", [](const TMainForm& f) { return Message(f, TTextId::SummaryOneFile); }},
      {"MissingSSRCFolders", [](const TMainForm& f) { return Message(f, TTextId::MissingSSRCFolders); }},
      {"SummaryConverted", [](const TMainForm& f) { return Message(f, TTextId::SummaryConverted); }},
      {"SummaryFailed", [](const TMainForm& f) { return Message(f, TTextId::SummaryFailed); }},
      {"SummarySkipped", [](const TMainForm& f) { return Message(f, TTextId::SummarySkipped); }},
      {"SummaryCancelled", [](const TMainForm& f) { return Message(f, TTextId::SummaryCancelled); }},
      {"FailedFilesBox", [](const TMainForm& f) { return Message(f, TTextId::FailedFilesBox); }},
      {"MoreFailedFiles", [](const TMainForm& f) { return Message(f, TTextId::MoreFailedFiles); }},
      {"OutputExistsReason", [](const TMainForm& f) { return Message(f, TTextId::OutputExistsReason); }},
      {"OpenFilesTitle", [](const TMainForm& f) { return Message(f, TTextId::OpenFilesTitle); }},
      {"FilterWav", [](const TMainForm& f) { return Message(f, TTextId::FilterWav); }},
      {"FilterAll", [](const TMainForm& f) { return Message(f, TTextId::FilterAll); }},
      {"BrowseFolderTitle", [](const TMainForm& f) { return Message(f, TTextId::BrowseFolderTitle); }},
      {"LabelLayout", [](const TMainForm& f) { return f.LabelLayout->text(); }},
      {"LayoutFolder", [](const TMainForm& f) { return f.LayoutComboBox->itemText(0); }},
      {"LayoutMirror", [](const TMainForm& f) { return f.LayoutComboBox->itemText(1); }},
      {"LayoutBeside", [](const TMainForm& f) { return f.LayoutComboBox->itemText(2); }},
      {"SkipExistingCheckBox", [](const TMainForm& f) { return f.SkipExistingCheckBox->text(); }},
      {"ClashQuery", [](const TMainForm& f) { return Message(f, TTextId::ClashQuery); }},
      {"ClashSkipReason", [](const TMainForm& f) { return Message(f, TTextId::ClashSkipReason); }},
      {"ResumeQuery", [](const TMainForm& f) { return Message(f, TTextId::ResumeQuery); }},
      {"CopyMetadataCheckBox", [](const TMainForm& f) { return f.CopyMetadataCheckBox->text(); }},
  };
}

// Searches the catalogue row by row for the window key; an unknown key gives a text that no
// control shows, so the comparison fails and names it.
QString WindowDefault(const char* key) {
  for (const TTextRow& row : TextCatalogue()) {
    if (row.WindowKey == key) return QString::fromStdString(row.WindowDefault);
  }
  return "<no such key>";
}

}  // namespace

// Each private slot is one Qt test, and a slot with a _data partner runs once for each row that
// partner adds. Every test builds its own fixture, and so its own language file.
class WindowLanguageTest : public QObject {
  Q_OBJECT

 private slots:
  void withoutFileEveryWindowShowsTheDefaults();
  void everyMainWindowTextComesFromItsKey();
  void fileValuesWhateverTheirSpelling_data();
  void fileValuesWhateverTheirSpelling();
  void retextingKeepsTheSelections();
  void retextedSelectedItemShowsAtOnce();
  void editorSavedTextsReplaceTheWindowDefaults();
  void aboutWindowAndEditorTakeTheirTexts();
  void consoleWindowTextsComeFromTheirKeys();
  void dialogsAndOutputChoicesSpeakTheShippedLanguage_data();
  void dialogsAndOutputChoicesSpeakTheShippedLanguage();
};

// With no language file, every main window caption equals its catalogue default, and the About
// window and the editor show their German texts.
void WindowLanguageTest::withoutFileEveryWindowShowsTheDefaults() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  TInfoForm info(fixture.Services());
  TTranslateForm editor(fixture.Services());

  for (const TCaption& caption : MainWindowCaptions()) {
    QCOMPARE(caption.Text(*form), WindowDefault(caption.Key));
  }
  // This window default has no trailing dots; editorSavedTextsReplaceTheWindowDefaults shows the
  // editor's version of it, which has them.
  QCOMPARE(form->BatchAddFilesButton->text(), QString("Verzeichnis mit Unterverzeichnissen"));
  QCOMPARE(info.TranslateButton->text(), QString::fromUtf8("Programm übersetzen"));
  QCOMPARE(info.FMsgEnableDebugMode, std::string("soll der Debugmodus angeschaltet werden?"));
  QCOMPARE(info.FMsgDisableDebugMode, std::string("soll der Debugmodus deaktiviert werden?"));
  QCOMPARE(editor.SaveTranslationButton->text(), QString("Speichern"));
  QCOMPARE(editor.CancelEditTranslationButton->text(), QString("Abbrechen"));
  QCOMPARE(editor.windowTitle(), QString::fromUtf8("Ratemill - Programm übersetzen"));
  // Reading texts never creates the language file.
  QVERIFY(!std::filesystem::exists(fixture.LanguageFile()));
}

// A file that sets every key to a text of its own shows each one in its own
// place: no two controls are fed from the same key, none from a wrong one.
void WindowLanguageTest::everyMainWindowTextComesFromItsKey() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  // Each key is given "T-" followed by its own name, so a control fed from the wrong key would
  // show another key's name.
  std::string file = "[main window]\r\n";
  for (const TCaption& caption : MainWindowCaptions()) file += std::string(caption.Key) + "=T-" + caption.Key + "\r\n";
  fixture.WriteLanguage(file);

  auto form = fixture.CreateMainForm();

  for (const TCaption& caption : MainWindowCaptions()) {
    QCOMPARE(caption.Text(*form), QString("T-") + caption.Key);
  }
}

void WindowLanguageTest::fileValuesWhateverTheirSpelling_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("start");
  QTest::addColumn<QString>("hp");
  // Section and key names are matched in any letter case.
  QTest::newRow("headers and keys in capitals") << "[MAIN WINDOW]\r\nSTARTBUTTON=&Los\r\nHPCHECKBOX=HP\r\n"
                                                << "&Los"
                                                << "HP";
  // An empty value gives an empty caption, not the default, while the other key keeps its default.
  QTest::newRow("empty value gives an empty caption") << "[main window]\r\nStartButton=\r\n"
                                                      << ""
                                                      << "Benutze SSRC_HP.exe";
  // The blanks around the value and the enclosing double quotes are removed, and the apostrophe
  // inside stays.
  QTest::newRow("quotes and blanks dropped") << "[main window]\r\nStartButton=   \"Los geht's\"   \r\n"
                                             << "Los geht's"
                                             << "Benutze SSRC_HP.exe";
  // The key spelled HPCheckBox is read for the high-precision box as well.
  QTest::newRow("editor's spelling of the high-precision key") << "[main window]\r\nHPCheckBox=Hochpräzise\r\n"
                                                               << "&Start" << QString::fromUtf8("Hochpräzise");
  // Main window texts come only from the main window section, so the same key under another
  // section is ignored.
  QTest::newRow("key in another section is not used") << "[info window]\r\nStartButton=Los\r\n"
                                                      << "&Start"
                                                      << "Benutze SSRC_HP.exe";
}

void WindowLanguageTest::fileValuesWhateverTheirSpelling() {
  QFETCH(QString, file);
  QFETCH(QString, start);
  QFETCH(QString, hp);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  fixture.WriteLanguage(file.toStdString());

  auto form = fixture.CreateMainForm();

  QCOMPARE(form->StartButton->text(), start);
  QCOMPARE(form->HPCheckbox->text(), hp);
}

void WindowLanguageTest::retextingKeepsTheSelections() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  // The selections are made before the new texts arrive; ApplyLanguage replaces item texts in
  // place, so indexes, current items and item counts all stay.
  form->ComboSampleRate->setCurrentIndex(2);
  form->ComboBits->setCurrentIndex(3);
  form->PrioComboBox->setCurrentIndex(2);
  fixture.WriteLanguage(
      "[main window]\nDontChangeSampleRate=keep rate\nDontChangeBitRate=keep bits\nPrioLow=low\nPrioNormal=normal\n"
      "PrioHigh=high\n");

  // ApplyLanguage rereads the language file, which was written after the form was created.
  form->ApplyLanguage();

  QCOMPARE(form->ComboSampleRate->currentIndex(), 2);
  // Item 2 is a number and keeps its text; only the first item of the combo is translated.
  QCOMPARE(form->ComboSampleRate->currentText(), QString("44100"));
  QCOMPARE(form->ComboSampleRate->itemText(0), QString("keep rate"));
  QCOMPARE(form->ComboBits->currentIndex(), 3);
  QCOMPARE(form->ComboBits->itemText(0), QString("keep bits"));
  QCOMPARE(form->PrioComboBox->currentIndex(), 2);
  QCOMPARE(form->PrioComboBox->currentText(), QString("high"));
  QCOMPARE(form->PrioComboBox->itemText(0), QString("low"));
  QCOMPARE(form->ComboSampleRate->count(), 6);
  QCOMPARE(form->PrioComboBox->count(), 3);
}

void WindowLanguageTest::retextedSelectedItemShowsAtOnce() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  // The first item is the current one and is the item whose text changes, so currentText must show
  // the new text at once.
  QCOMPARE(form->ComboSampleRate->currentIndex(), 0);
  fixture.WriteLanguage("[main window]\nDontChangeSampleRate=unverändert & gut\n");

  form->ApplyLanguage();

  // In a list item "&" is plain text.
  QCOMPARE(form->ComboSampleRate->currentText(), QString::fromUtf8("unverändert & gut"));
}

void WindowLanguageTest::editorSavedTextsReplaceTheWindowDefaults() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  TInfoForm info(fixture.Services());
  QCOMPARE(form->BatchAddFilesButton->text(), QString("Verzeichnis mit Unterverzeichnissen"));

  {
    // The block ends the file object's life before the forms reread the file.
    platform::TIniFile file(fixture.LanguageFile());
    for (const TTextRow& row : TextCatalogue()) {
      // Each editor text is read and written back, which puts the editor's version of every text
      // into the file; the forms then show it, for example the batch button with trailing dots.
      WriteEditorText(file, static_cast<TTextId>(row.Row), ReadEditorText(file, static_cast<TTextId>(row.Row)));
    }
  }
  form->ApplyLanguage();
  info.ApplyLanguage();

  QCOMPARE(form->BatchAddFilesButton->text(), QString("Verzeichnis mit Unterverzeichnissen..."));
  QCOMPARE(info.TranslateButton->text(), QString::fromUtf8("Programm übersetzen..."));
  // The high-precision caption is the same in both versions.
  QCOMPARE(form->HPCheckbox->text(), QString("Benutze SSRC_HP.exe"));
}

void WindowLanguageTest::aboutWindowAndEditorTakeTheirTexts() {
  test::TGuiFixture fixture;
  // No converter is needed for these two windows. The section names are in mixed case and some
  // keys, such as cancelbutton, are in lower case.
  fixture.WriteLanguage(
      "[Info Window]\nTranslateButton=Translate\nEnableDebugModeQuery=Debug on?\nDisableDebugModeQuery=Debug off?\n"
      "[TRANSLATION WINDOW]\ncancelbutton=Cancel\nSaveButton=Save\nWindowCaption=Translate Ratemill\n");

  TInfoForm info(fixture.Services());
  TTranslateForm editor(fixture.Services());

  QCOMPARE(info.TranslateButton->text(), QString("Translate"));
  QCOMPARE(info.FMsgEnableDebugMode, std::string("Debug on?"));
  QCOMPARE(info.FMsgDisableDebugMode, std::string("Debug off?"));
  QCOMPARE(editor.CancelEditTranslationButton->text(), QString("Cancel"));
  QCOMPARE(editor.SaveTranslationButton->text(), QString("Save"));
  QCOMPARE(editor.windowTitle(), QString("Translate Ratemill"));
}

// The status table's captions: every column and state from its own key of
// the console window's section, handed on when the window joins the main
// window and again whenever the language is applied.
void WindowLanguageTest::consoleWindowTextsComeFromTheirKeys() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  // The console window gets the main form as its parent; SetConsoleOutputForm passes the current
  // texts on, as the German header shows before any file is written.
  auto* console = new TConsoleOutputForm(form.get());
  form->SetConsoleOutputForm(console);
  TRunStatusModel& model = *console->RunStatus;
  // Six files give one row for each state; row 0 is never touched, so it stays waiting.
  model.Reset({"/a.wav", "/b.wav", "/c.wav", "/d.wav", "/e.wav", "/f.wav"});
  QCOMPARE(model.headerData(TRunStatusModel::colFile, Qt::Horizontal).toString(), QString("Datei"));
  QCOMPARE(console->RunStatusView->accessibleName(), QString("Status der Dateien"));

  const char* columns[] = {"ColumnFile",   "ColumnState", "ColumnProgress", "ColumnTime",
                           "ColumnResult", "ColumnLevel", "ColumnMetadata", "ColumnNote"};
  const char* states[] = {"StateWaiting", "StateRunning", "StateDone", "StateFailed", "StateSkipped", "StateCancelled"};
  std::string file = "[console window]\n";
  for (const char* key : columns) file += std::string(key) + "=T-" + key + "\n";
  for (const char* key : states) file += std::string(key) + "=T-" + key + "\n";
  // ResultFormat places %2 before %1, so the values go in by number: 24 bits fills %2 and 48000
  // fills %1, giving "24 bits at 48000 Hz".
  file += "ResultFormat=%2 bits at %1 Hz\nStatusTableName=T-StatusTableName\n";
  file += "LevelClipped=%1 over\nMetadataDropped=gone: %1\nMetadataUnknown=kept blind: %1\n";
  fixture.WriteLanguage(file);
  // ApplyLanguage hands the new texts on to the console window that is already attached.
  form->ApplyLanguage();

  // The columns array is in column order, so column index i is checked against key i.
  for (int column = 0; column < TRunStatusModel::kColumnCount; ++column)
    QCOMPARE(model.headerData(column, Qt::Horizontal).toString(), QString("T-") + columns[column]);
  const auto now = TRunStatusModel::Clock::now();
  // Rows 1 to 5 become running, done, failed, skipped and cancelled, in the same order as the
  // states array.
  model.SetRunning(1, now);
  model.SetEnded(2, TFileState::Done, "", false, TWavFormat{48000, 24}, now);
  model.SetEnded(3, TFileState::Failed, "why", false, std::nullopt, now);
  model.SetEnded(4, TFileState::Skipped, "why", false, std::nullopt, now);
  model.SetEnded(5, TFileState::Cancelled, "", false, std::nullopt, now);
  for (int row = 0; row < 6; ++row)
    QCOMPARE(model.data(model.index(row, TRunStatusModel::colState)).toString(), QString("T-") + states[row]);
  QCOMPARE(model.data(model.index(2, TRunStatusModel::colResult)).toString(), QString("24 bits at 48000 Hz"));
  // Level -1.0 with a count of 3 gives "-1.0 dBFS, 3 over" through LevelClipped; the first list is
  // shown as it is, the second after "gone:" and the third after "kept blind:", joined by "; ".
  model.SetLevelAndMetadata(2, -1.0, 3, {"bext"}, {"fact"}, {"abcd"});
  QCOMPARE(model.data(model.index(2, TRunStatusModel::colLevel)).toString(), QString("-1.0 dBFS, 3 over"));
  QCOMPARE(model.data(model.index(2, TRunStatusModel::colMetadata)).toString(),
           QString("bext; gone: fact; kept blind: abcd"));
  QCOMPARE(console->RunStatusView->accessibleName(), QString("T-StatusTableName"));
}

// The columns are the shipped file's language suffix and the eleven texts the user should meet, in
// the order the comment below lists them.
void WindowLanguageTest::dialogsAndOutputChoicesSpeakTheShippedLanguage_data() {
  QTest::addColumn<QString>("language");
  QTest::addColumn<QStringList>("texts");
  // Dialog title, the two filters, the folder dialog's title, the layout
  // label and choices, the skip option, the clash question's start, the
  // offer of an unfinished run as the user reads it.
  QTest::newRow("English") << "en"
                           << QStringList{"Add files",
                                          "WAV files",
                                          "all files",
                                          "Browse for folder",
                                          "Outputs",
                                          "into the output folder",
                                          "mirrored folder tree",
                                          "beside each source",
                                          "Skip existing outputs",
                                          "Several files of this run would write the same output file.",
                                          "Ratemill ended during a run: 1 of 2 files were not converted. Put them "
                                          "back into the list with the settings of that run?"};
  QTest::newRow("German") << "de"
                          << QStringList{"Dateien hinzufügen",
                                         "WAV-Dateien",
                                         "alle Dateien",
                                         "Zielordner suchen",
                                         "Ausgaben",
                                         "in den Zielordner",
                                         "Ordnerbaum nachbilden",
                                         "neben die Quelldatei",
                                         "Vorhandene Ausgaben überspringen",
                                         "Mehrere Dateien dieses Laufs würden dieselbe Zieldatei schreiben.",
                                         "Ratemill wurde während eines Laufs beendet: 1 von 2 Dateien wurden nicht "
                                         "konvertiert. Sollen sie mit den Einstellungen dieses Laufs wieder in die "
                                         "Liste aufgenommen werden?"};
}

// What the user meets of the dialogs and the output choices, with each
// shipped language file in place.
void WindowLanguageTest::dialogsAndOutputChoicesSpeakTheShippedLanguage() {
  QFETCH(QString, language);
  QFETCH(QStringList, texts);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  // The shipped file is read from the folder the macro names; if it cannot be read the test fails
  // at once.
  const auto shipped =
      platform::ReadWholeFile(std::string(RATEMILL_SHIPPED_LANGUAGES) + "language." + language.toStdString() + ".ini");
  QVERIFY(shipped.has_value());
  fixture.WriteLanguage(*shipped);
  auto form = fixture.CreateMainForm();

  // Each queued empty answer makes the next dialog act as cancelled, so each click opens one
  // dialog and changes nothing, while the fake dialog records the title and filters it was asked
  // with.
  fixture.Dialogs.NextOpenFiles(std::nullopt);
  form->OpenButton->click();
  fixture.Dialogs.NextBrowseFolder(std::nullopt);
  form->BatchAddFilesButton->click();
  fixture.Dialogs.NextBrowseFolder(std::nullopt);
  form->FindFolderButton->click();
  QCOMPARE(fixture.Dialogs.OpenFilesRequests.size(), std::size_t{1});
  const platform::TOpenFilesRequest& open = fixture.Dialogs.OpenFilesRequests[0];
  QCOMPARE(QString::fromStdString(open.Title), texts[0]);
  QCOMPARE(open.Filters.size(), std::size_t{2});
  QCOMPARE(QString::fromStdString(open.Filters[0].Name), texts[1]);
  QCOMPARE(open.Filters[0].Pattern, std::string("*.wav"));
  QCOMPARE(QString::fromStdString(open.Filters[1].Name), texts[2]);
  // Both folder dialogs, from the batch button and from the find-folder button, use the same
  // title.
  QCOMPARE(fixture.Dialogs.BrowseFolderRequests.size(), std::size_t{2});
  for (const platform::TBrowseFolderRequest& request : fixture.Dialogs.BrowseFolderRequests)
    QCOMPARE(QString::fromStdString(request.Title), texts[3]);
  QCOMPARE(form->LabelLayout->text(), texts[4]);
  QCOMPARE(form->LayoutComboBox->itemText(0), texts[5]);
  QCOMPARE(form->LayoutComboBox->itemText(1), texts[6]);
  QCOMPARE(form->LayoutComboBox->itemText(2), texts[7]);
  QCOMPARE(form->SkipExistingCheckBox->text(), texts[8]);
  // Only the question's opening sentence is compared.
  QVERIFY(QString::fromStdString(form->MessageText(TTextId::ClashQuery)).startsWith(texts[9]));

  // A run with one of two files left, as a killed program leaves it.
  const std::string log = fixture.AppDir() + "log/";
  {
    // The journal lists two sources, each with its folder, and one record says the first was
    // converted; the block ends the journal's life before the offer reads the log folder.
    TRunJournal journal(log, {{"/m/a.wav", "/m/"}, {"/m/b.wav", "/m/"}}, 1765600000, 1);
    TReportRecord converted;
    converted.Source = "/m/a.wav";
    journal.Write(converted);
  }
  // The offer is answered No.
  fixture.Boxes.Answer(platform::TMessageAnswer::No);
  form->OfferUnfinishedRuns();
  QCOMPARE(fixture.Boxes.Shown().size(), std::size_t{1});
  // The offer counts 1 of 2 files as not converted and asks whether to put them back in the list.
  QCOMPARE(QString::fromStdString(fixture.Boxes.Shown()[0].Text), texts[10]);
  // No leaves the list as it was and the journal gone.
  QCOMPARE(form->FileList->count(), 0);
  // After No, the list stays empty and no journal file is left in the log folder.
  QVERIFY(JournalFiles(log).empty());
}

QTEST_MAIN(WindowLanguageTest)
#include "WindowLanguageTest.moc"
