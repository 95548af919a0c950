/*
 * Holds the fixed table of every translatable text and the lookups that read and write its entries
 * in a language profile. BuildCatalogue lays out one row per TTextId in enum order, and
 * TextCatalogue keeps the result in a static built on first use. CatalogueRow indexes that table
 * by the id's value. Windows read a text through ReadWindowText with their own section, key and
 * default, while the translation editor reads and writes through its own pair, so both sides meet
 * at one profile entry. LanguageFileName builds that profile's path from the data folder.
 */
#include "i18n/TextCatalogue.h"

#include "about/AboutAddresses.h"
#include "platform/IniFile.h"

namespace ratemill {

// This is the About window's address under another name, so the download link offered for a
// missing converter is the same one. It is spliced into the built-in text directly rather than
// through a placeholder, which leaves the folder as that text's only "%s".
const char* const kConverterDownloadAddress = kConverterAddress;

// The "%s" and "[[linebreak]]" stay literal here. FormatMissingConverterMessage later turns the
// marker into "\r\n" and then puts the program's folder in place of the "%s", so the question
// after the marker ends up on its own last line. That is the line before which AddConverterFolders
// inserts the folder list.
std::string MissingSSRCDefault() {
  // Wrapping the first literal in std::string makes every + below a string concatenation; adding
  // two char pointers would not compile.
  return std::string(
             "Die Datei \"ssrc.exe\" wurde nicht im Programmverzeichnis gefunden. "
             "Sie können das Programm SSRC unter ") +
         kConverterDownloadAddress + " herunterladen und die benötigte EXE-Datei in das Verzeichnis \"%s\" kopieren." +
         "[[linebreak]]" + "Wollen Sie die Downloadseite von SSRC aufrufen?";
}

namespace {

// Section names are spelled once here so that rows sharing a window share the exact spelling; a
// typo in a single row would make that row use a different section.
constexpr const char* kMain = "main window";
// Differs from kMain only in letter case, so both name one section only because profile lookups
// ignore case. Just rows 0 and 6 use it, and row 6 only on its window side.
constexpr const char* kMainCap = "Main window";
constexpr const char* kInfo = "info window";
constexpr const char* kTrans = "translation window";
constexpr const char* kConsole = "console window";

// Each row's position and its Row value must equal the matching TTextId value, since CatalogueRow
// indexes by that value alone. A new text therefore goes in as a new enum member and a new row at
// the same place. An extra row fails to compile against kTextCount, while a missing one leaves the
// trailing rows value-initialised, with Row 0 and empty strings. Where the two defaults differ, as
// in rows 6 and 26, the editor offers a trailing ellipsis that the window's fallback lacks.
std::array<TTextRow, kTextCount> BuildCatalogue() {
  // Computed once so that row 19's window and editor defaults are the same text. Only rows 19, 21
  // and 65 use "%s", the style FillFirstStringPlaceholder and AddConverterFolders fill; all other
  // placeholders are "%1" or "%2". Row 65's two "%s" are filled program folder first, data folder
  // second, in the order its sentence names them.
  const std::string missing = MissingSSRCDefault();
  // Row, grid label, editor section, editor key, window section, window key,
  // window default, editor default.
  return {{
      {0, "Group \"Files\"", kMainCap, "GroupFiles", kMainCap, "GroupFiles", "Dateien", "Dateien"},
      {1, "Group \"Options\"", kMain, "GroupOptions", kMain, "GroupOptions", "Optionen", "Optionen"},
      {2, "Button \"add Files\"", kMain, "OpenButton", kMain, "OpenButton", "Dateien hinzufügen", "Dateien hinzufügen"},
      {3, "Button \"delete\"", kMain, "DeleteButton", kMain, "DeleteButton", "Markierte Dateien &löschen",
       "Markierte Dateien &löschen"},
      {4, "Button \"cancel\"", kMain, "CancelButton", kMain, "CancelButton", "&Abbrechen", "&Abbrechen"},
      {5, "Button \"find folder\"", kMain, "FindFolderButton", kMain, "FindFolderButton", "Suchen...", "Suchen..."},
      {6, "Button \"All Files in a Directory Tree\"", kMain, "BatchButton", kMainCap, "BatchButton",
       "Verzeichnis mit Unterverzeichnissen", "Verzeichnis mit Unterverzeichnissen..."},
      {7, "Label \"Sample Rate\"", kMain, "LabelSampleRate", kMain, "LabelSampleRate", "Samplerate Zieldatei",
       "Samplerate Zieldatei"},
      {8, "DontChangeSampleRate", kMain, "DontChangeSampleRate", kMain, "DontChangeSampleRate", "nicht ändern",
       "nicht ändern"},
      {9, "DontChangeBitRate", kMain, "DontChangeBitRate", kMain, "DontChangeBitRate", "nicht ändern", "nicht ändern"},
      {10, "LabelAttenuation", kMain, "LabelAttenuation", kMain, "LabelAttenuation", "Signal-&Abschwächer in dB",
       "Signal-&Abschwächer in dB"},
      {11, "LabelTargetDir", kMain, "LabelTargetDir", kMain, "LabelTargetDir", "Ausgabe-&Verzeichnis",
       "Ausgabe-&Verzeichnis"},
      {12, "LabelBits", kMain, "LabelBits", kMain, "LabelBits", "Anzahl &Bits Zieldatei", "Anzahl &Bits Zieldatei"},
      {13, "LabelPDFofNoise", kMain, "LabelPDFofNoise", kMain, "LabelPDFofNoise", "Rauschen:", "Rauschen:"},
      {14, "CheckFast", kMain, "CheckFast", kMain, "CheckFast", "sch&nell", "sch&nell"},
      {15, "CheckTwoPass", kMain, "CheckTwoPass", kMain, "CheckTwoPass", "&Clippingschutz (Twopass processing)",
       "&Clippingschutz (Twopass processing)"},
      {16, "CheckNormalize", kMain, "CheckNormalize", kMain, "CheckNormalize", "&Normalisieren", "&Normalisieren"},
      {17, "GroupDither", kMain, "GroupDither", kMain, "GroupDither", "Dither", "Dither"},
      {18, "StartButton", kMain, "StartButton", kMain, "StartButton", "&Start", "&Start"},
      {19, "MissingSSRC", kMain, "MissingSSRC", kMain, "MissingSSRC", missing, missing},
      {20, "NoFilesSelected", kMain, "NoFilesSelected", kMain, "NoFilesSelected", "Achtung! Keine Dateien ausgewählt!",
       "Achtung! Keine Dateien ausgewählt!"},
      {21, "CreateNewDirQuery", kMain, "CreateNewDirQuery", kMain, "CreateNewDirQuery",
       "Das Verzeichnis %s existiert nicht. Soll es erzeugt werden?",
       "Das Verzeichnis %s existiert nicht. Soll es erzeugt werden?"},
      {22, "NoTmpFileName", kMain, "NoTmpFileName", kMain, "NoTmpFileName",
       "Sie haben keinen Dateinamen für den Parameter TmpFile angegeben. Bitte wählen Sie einen Pfad.",
       "Sie haben keinen Dateinamen für den Parameter TmpFile angegeben. Bitte wählen Sie einen Pfad."},
      {23, "TranslationCancelButton", kTrans, "cancelButton", kTrans, "cancelButton", "Abbrechen", "Abbrechen"},
      {24, "TranslationSaveButton", kTrans, "SaveButton", kTrans, "SaveButton", "Speichern", "Speichern"},
      {25, "TranslationWindowCaption", kTrans, "WindowCaption", kTrans, "WindowCaption",
       "Ratemill - Programm übersetzen", "Ratemill - Programm übersetzen"},
      {26, "InfoTranslateButton", kInfo, "TranslateButton", kInfo, "TranslateButton", "Programm übersetzen",
       "Programm übersetzen..."},
      {27, "EnableDebugMode", kInfo, "EnableDebugModeQuery", kInfo, "EnableDebugModeQuery",
       "soll der Debugmodus angeschaltet werden?", "soll der Debugmodus angeschaltet werden?"},
      {28, "DisableDebugMode", kInfo, "DisableDebugModeQuery", kInfo, "DisableDebugModeQuery",
       "soll der Debugmodus deaktiviert werden?", "soll der Debugmodus deaktiviert werden?"},
      {29, "StatusCheckParameters", kMain, "StatusCheckingParameters", kMain, "StatusCheckingParameters",
       "Überprüfe Optionen...", "Überprüfe Optionen..."},
      {30, "StatusProcessFile", kMain, "StatusProcessingFile", kMain, "StatusProcessingFile",
       "Bearbeite Datei:", "Bearbeite Datei:"},
      {31, "TempFileCheckBox", kMain, "TempFileCheckBox", kMain, "TempFileCheckBox", "Temp-File:", "Temp-File:"},
      {32, "HPCheckBox", kMain, "HPCheckBox", kMain, "HPCheckbox", "Benutze SSRC_HP.exe", "Benutze SSRC_HP.exe"},
      {33, "UseOldBatchModeCheckbox", kMain, "UseOldBatchModeLabel", kMain, "UseOldBatchModeLabel",
       "Benutze Batch-Methode (alt)", "Benutze Batch-Methode (alt)"},
      {34, "PrioForSSRCLabel", kMain, "PrioForSSRCLabel", kMain, "PrioForSSRCLabel", "Priorität für SSRC.EXE",
       "Priorität für SSRC.EXE"},
      {35, "PrioLow", kMain, "PrioLow", kMain, "PrioLow", "niedrig", "niedrig"},
      {36, "PrioNormal", kMain, "PrioNormal", kMain, "PrioNormal", "normal", "normal"},
      {37, "PrioHigh", kMain, "PrioHigh", kMain, "PrioHigh", "hoch", "hoch"},
      // Newer texts follow the older ones, so that translators find every
      // older text in the editor's row where it always stood.
      {38, "LabelConcurrentJobs", kMain, "LabelConcurrentJobs", kMain, "LabelConcurrentJobs",
       "&Gleichzeitige Konvertierungen", "&Gleichzeitige Konvertierungen"},
      {39, "InvalidAttenuation", kMain, "InvalidAttenuation", kMain, "InvalidAttenuation",
       "Ungültiger Wert im Feld „Abschwächer“: bitte eine Zahl in dB eingeben, zum Beispiel 0 oder 1.5.",
       "Ungültiger Wert im Feld „Abschwächer“: bitte eine Zahl in dB eingeben, zum Beispiel 0 oder 1.5."},
      // The run's overview: the status table of the console window, the
      // progress in the main window's status bar and the summary at the end.
      {40, "ColumnFile", kConsole, "ColumnFile", kConsole, "ColumnFile", "Datei", "Datei"},
      {41, "ColumnState", kConsole, "ColumnState", kConsole, "ColumnState", "Status", "Status"},
      {42, "ColumnProgress", kConsole, "ColumnProgress", kConsole, "ColumnProgress", "Fortschritt", "Fortschritt"},
      {43, "ColumnTime", kConsole, "ColumnTime", kConsole, "ColumnTime", "Zeit", "Zeit"},
      {44, "ColumnResult", kConsole, "ColumnResult", kConsole, "ColumnResult", "Ergebnis", "Ergebnis"},
      {45, "ColumnNote", kConsole, "ColumnNote", kConsole, "ColumnNote", "Hinweis", "Hinweis"},
      {46, "StateWaiting", kConsole, "StateWaiting", kConsole, "StateWaiting", "wartet", "wartet"},
      {47, "StateRunning", kConsole, "StateRunning", kConsole, "StateRunning", "läuft", "läuft"},
      {48, "StateDone", kConsole, "StateDone", kConsole, "StateDone", "fertig", "fertig"},
      {49, "StateFailed", kConsole, "StateFailed", kConsole, "StateFailed", "fehlgeschlagen", "fehlgeschlagen"},
      {50, "StateSkipped", kConsole, "StateSkipped", kConsole, "StateSkipped", "übersprungen", "übersprungen"},
      {51, "StateCancelled", kConsole, "StateCancelled", kConsole, "StateCancelled", "abgebrochen", "abgebrochen"},
      {52, "ResultFormat", kConsole, "ResultFormat", kConsole, "ResultFormat", "%1 Hz, %2 Bit", "%1 Hz, %2 Bit"},
      {53, "StatusTableName", kConsole, "StatusTableName", kConsole, "StatusTableName", "Status der Dateien",
       "Status der Dateien"},
      {54, "ProgressCount", kMain, "ProgressCount", kMain, "ProgressCount", "%1 von %2", "%1 von %2"},
      {55, "ProgressTimeLeft", kMain, "ProgressTimeLeft", kMain, "ProgressTimeLeft", "noch %1", "noch %1"},
      {56, "SummaryFiles", kMain, "SummaryFiles", kMain, "SummaryFiles", "%1 Dateien", "%1 Dateien"},
      {57, "SummaryConverted", kMain, "SummaryConverted", kMain, "SummaryConverted", "%1 konvertiert",
       "%1 konvertiert"},
      {58, "SummaryFailed", kMain, "SummaryFailed", kMain, "SummaryFailed", "%1 fehlgeschlagen", "%1 fehlgeschlagen"},
      {59, "SummarySkipped", kMain, "SummarySkipped", kMain, "SummarySkipped", "%1 übersprungen", "%1 übersprungen"},
      {60, "SummaryCancelled", kMain, "SummaryCancelled", kMain, "SummaryCancelled", "%1 abgebrochen",
       "%1 abgebrochen"},
      {61, "FailedFilesBox", kMain, "FailedFilesBox", kMain, "FailedFilesBox",
       "Diese Dateien wurden nicht konvertiert:", "Diese Dateien wurden nicht konvertiert:"},
      {62, "MoreFailedFiles", kMain, "MoreFailedFiles", kMain, "MoreFailedFiles", "… und %1 weitere",
       "… und %1 weitere"},
      {63, "OutputExistsReason", kMain, "OutputExistsReason", kMain, "OutputExistsReason", "Zieldatei vorhanden",
       "Zieldatei vorhanden"},
      {64, "SummaryOneFile", kMain, "SummaryOneFile", kMain, "SummaryOneFile", "1 Datei", "1 Datei"},
      {65, "MissingSSRCFolders", kMain, "MissingSSRCFolders", kMain, "MissingSSRCFolders",
       "Ratemill sucht die Datei erst im Programmverzeichnis \"%s\" und dann im Verzeichnis \"%s\".",
       "Ratemill sucht die Datei erst im Programmverzeichnis \"%s\" und dann im Verzeichnis \"%s\"."},
      // The file dialogs, where outputs go, and sources of one run that
      // would write the same output.
      {66, "OpenFilesTitle", kMain, "OpenFilesTitle", kMain, "OpenFilesTitle", "Dateien hinzufügen",
       "Dateien hinzufügen"},
      {67, "FilterWav", kMain, "FilterWav", kMain, "FilterWav", "WAV-Dateien", "WAV-Dateien"},
      {68, "FilterAll", kMain, "FilterAll", kMain, "FilterAll", "alle Dateien", "alle Dateien"},
      {69, "BrowseFolderTitle", kMain, "BrowseFolderTitle", kMain, "BrowseFolderTitle", "Zielordner suchen",
       "Zielordner suchen"},
      {70, "LabelLayout", kMain, "LabelLayout", kMain, "LabelLayout", "Ausgaben", "Ausgaben"},
      {71, "LayoutFolder", kMain, "LayoutFolder", kMain, "LayoutFolder", "in den Zielordner", "in den Zielordner"},
      {72, "LayoutMirror", kMain, "LayoutMirror", kMain, "LayoutMirror", "Ordnerbaum nachbilden",
       "Ordnerbaum nachbilden"},
      {73, "LayoutBeside", kMain, "LayoutBeside", kMain, "LayoutBeside", "neben die Quelldatei",
       "neben die Quelldatei"},
      {74, "SkipExistingCheckBox", kMain, "SkipExistingCheckBox", kMain, "SkipExistingCheckBox",
       "Vorhandene Ausgaben überspringen", "Vorhandene Ausgaben überspringen"},
      {75, "ClashQuery", kMain, "ClashQuery", kMain, "ClashQuery",
       "Mehrere Dateien dieses Laufs würden dieselbe Zieldatei schreiben. Ja: die späteren Zieldateien nummerieren, "
       "etwa „Name (2).wav“. Nein: die späteren Dateien überspringen.",
       "Mehrere Dateien dieses Laufs würden dieselbe Zieldatei schreiben. Ja: die späteren Zieldateien nummerieren, "
       "etwa „Name (2).wav“. Nein: die späteren Dateien überspringen."},
      {76, "ClashSkipReason", kMain, "ClashSkipReason", kMain, "ClashSkipReason",
       "Zieldatei schon von einer früheren Datei", "Zieldatei schon von einer früheren Datei"},
      {77, "ResumeQuery", kMain, "ResumeQuery", kMain, "ResumeQuery",
       "Ratemill wurde während eines Laufs beendet: %1 von %2 Dateien wurden nicht konvertiert. Sollen sie mit den "
       "Einstellungen dieses Laufs wieder in die Liste aufgenommen werden?",
       "Ratemill wurde während eines Laufs beendet: %1 von %2 Dateien wurden nicht konvertiert. Sollen sie mit den "
       "Einstellungen dieses Laufs wieder in die Liste aufgenommen werden?"},
      {78, "CopyMetadataCheckBox", kMain, "CopyMetadataCheckBox", kMain, "CopyMetadataCheckBox",
       "&Metadaten übernehmen", "&Metadaten übernehmen"},
      {79, "ColumnLevel", kConsole, "ColumnLevel", kConsole, "ColumnLevel", "Pegel", "Pegel"},
      {80, "ColumnMetadata", kConsole, "ColumnMetadata", kConsole, "ColumnMetadata", "Metadaten", "Metadaten"},
      {81, "LevelClipped", kConsole, "LevelClipped", kConsole, "LevelClipped", "%1 übersteuert", "%1 übersteuert"},
      {82, "MetadataDropped", kConsole, "MetadataDropped", kConsole, "MetadataDropped", "verworfen: %1",
       "verworfen: %1"},
      {83, "MetadataUnknown", kConsole, "MetadataUnknown", kConsole, "MetadataUnknown", "unbekannt, kopiert: %1",
       "unbekannt, kopiert: %1"},
  }};
}

}  // namespace

// Built on the first call and kept for the life of the program. C++ runs the initialisation of a
// function-local static once even when threads race to that first call, so the returned reference
// stays valid and every caller sees the same rows.
const std::array<TTextRow, kTextCount>& TextCatalogue() {
  static const std::array<TTextRow, kTextCount> catalogue = BuildCatalogue();
  return catalogue;
}

// The enum value is the index, so TTextId::MissingSSRC gives row 19. at() throws std::out_of_range
// for any value at or past kTextCount, such as an int cast to TTextId outside the enum.
const TTextRow& CatalogueRow(TTextId id) { return TextCatalogue().at(static_cast<std::size_t>(id)); }

// Plain concatenation adds no separator, so "/data/" gives "/data/language.ini" but "/data" would
// give "/datalanguage.ini".
std::string LanguageFileName(const std::string& dataDir) { return dataDir + "language.ini"; }

std::string ReadWindowText(const platform::TIniFile& file, TTextId id) {
  const TTextRow& row = CatalogueRow(id);
  // Uses the window's section and key, with WindowDefault as ReadString's fallback. For row 32
  // that key is "HPCheckbox" while the editor writes "HPCheckBox", so a saved translation reaches
  // the window only because entry names match regardless of case.
  return file.ReadString(row.WindowSection, row.WindowKey, row.WindowDefault);
}

// Reads the same entry as ReadWindowText but with the editor's spelling and EditorDefault. An
// untranslated row 26 therefore shows "Programm übersetzen..." in the editor, while the info
// window falls back to the text without the dots.
std::string ReadEditorText(const platform::TIniFile& file, TTextId id) {
  const TTextRow& row = CatalogueRow(id);
  return file.ReadString(row.Section, row.Key, row.EditorDefault);
}

// Writes under the editor's pair only. If a row's window pair differed from it by more than letter
// case, a saved translation would never reach the window, so new rows must keep both pairs equal
// apart from case.
void WriteEditorText(platform::TIniFile& file, TTextId id, const std::string& text) {
  const TTextRow& row = CatalogueRow(id);
  file.WriteString(row.Section, row.Key, text);
}

}  // namespace ratemill
