// The options stored in Ratemill.ini: what a file puts into the controls, what
// the controls write back, and what a save keeps of the file.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <thread>

#include "GuiFixture.h"
#include "arguments/ConverterArguments.h"
#include "frontend/FilenameEdit.h"
#include "frontend/MainForm.h"
#include "platform/Errors.h"

using namespace ratemill;

namespace {

// The stored options of the window in one line, so that a case compares all
// of them at once.
QString Describe(const TMainForm& form) {
  // Unlike the settings-file Describe, rate, bits and noise are list indices rather than values,
  // so noise index 0 here matches -1 there. Every checked dither button is listed, joined by
  // commas: no checked button gives an empty value, and two would give "1,2".
  QRadioButton* const dither[] = {form.Dither0Option, form.Dither1Option, form.Dither2Option, form.Dither3Option,
                                  form.Dither4Option};
  QStringList checked;
  for (int i = 0; i < 5; ++i) {
    if (dither[i]->isChecked()) checked << QString::number(i);
  }
  auto flag = [](bool on) { return on ? QString("1") : QString("0"); };
  // The chained arg calls fill %1 to %4 one at a time. The five-string arg then fills the lowest
  // remaining markers, %5 to %9, in one pass.
  return QString("rate=%1 bits=%2 noise=%3 att=[%4] twopass=%5 normalize=%6 fast=%7 dither=%8 target=[%9] ")
             .arg(form.ComboSampleRate->currentIndex())
             .arg(form.ComboBits->currentIndex())
             .arg(form.NoiseComboBox->currentIndex())
             .arg(form.AttenuateDBEdit->text())
             .arg(flag(form.CheckTwoPass->isChecked()), flag(form.CheckNormalize->isChecked()),
                  flag(form.CheckFast->isChecked()), checked.join(','), form.TargetDirectoryEdit->text()) +
         QString("tmp=%1 tmpro=%2 tmppath=[%3] hp=%4 jobs=%5")
             .arg(flag(form.TempFileCheckBox->isChecked()), flag(form.TempFilenameEdit->ReadOnly()),
                  QString::fromStdString(form.TempFilenameEdit->FileName()), flag(form.HPCheckbox->isChecked()))
             .arg(form.ConcurrentJobsSpinBox->value()) +
         QString(" layout=%1 skip=%2 meta=%3")
             .arg(form.LayoutComboBox->currentIndex())
             .arg(flag(form.SkipExistingCheckBox->isChecked()))
             .arg(flag(form.CopyMetadataCheckBox->isChecked()));
}

// One converter per logical processor, within the option's bounds.
const int kDefaultJobs = std::clamp(int(std::thread::hardware_concurrency()), 1, 64);

// A fresh window has dither button 0 checked and metadata copying on. The temp name edit is
// read-only because the option is off.
const QString kDefaults =
    "rate=0 bits=0 noise=0 att=[0] twopass=0 normalize=0 fast=0 dither=0 target=[] tmp=0 tmpro=1 tmppath=[] hp=0 "
    "jobs=" +
    QString::number(kDefaultJobs) + " layout=0 skip=0 meta=1";

// The same edit as in the settings-file test, on QString. indexOf gives -1 when the last field has
// no blank after it, and that field then runs to the end. For "att=[0] twopass=0" with "[abc]",
// the end is one past "]".
QString With(QString described, const QString& key, const QString& value) {
  const int start = described.indexOf(key + "=");
  int end = described.indexOf(' ', start);
  if (described.mid(start + key.size() + 1, 1) == "[") end = described.indexOf("] ", start) + 1;
  if (end < 0) end = described.size();
  return described.replace(start, end - start, key + "=" + value);
}

}  // namespace

// Each private slot is a test that QTest runs in order. A slot ending in _data fills the rows that
// the slot of the same name reads with QFETCH.
class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void loadPutsStoredValuesIntoTheControls_data();
  void loadPutsStoredValuesIntoTheControls();
  void saveWritesEveryKeyInOrder();
  void roundTripKeepsEveryOption_data();
  void roundTripKeepsEveryOption();
  void saveKeepsWhatItDoesNotOwn();
  void listWithoutSelectionIsSavedAsEntryZero();
  void unsavedOptionsStartFromTheirInitialState();
  void everyChoiceOfTheListsGivesTheArgumentsTheTextsSay();
};

// The window keeps stored indices as list positions, so hexadecimal 0X5 selects rate entry 5. A
// key in any letter case counts.
void SettingsTest::loadPutsStoredValuesIntoTheControls_data() {
  QTest::addColumn<QString>("file");  // empty: no settings file
  QTest::addColumn<QString>("expected");

  // An empty QString marks the row where no file is written.
  QTest::newRow("no file") << QString() << kDefaults;
  QTest::newRow("empty section") << "[Einstellungen]\r\n" << kDefaults;
  QTest::newRow("everything set")
      << "[Einstellungen]\r\nSamplerate=3\r\nBits=2\r\nRauschen=1\r\nAbschwaecher=6\r\nClippingschutz=1\r\n"
         "Normalisieren=1\r\nSchnell=1\r\nDither=4\r\nZielpfad=/out/\r\nTmpFile=1\r\nTmpFilePfad=/tmp/a b.tmp\r\n"
         "benutzeHP=1\r\nGleichzeitigeKonvertierungen=3\r\nAusgabeablage=2\r\nVorhandeneUeberspringen=1\r\nMetadaten="
         "0\r\n"
      // Without `ssrc_hp.exe` beside the program the high-precision choice is dropped.
      << "rate=3 bits=2 noise=1 att=[6] twopass=1 normalize=1 fast=1 dither=4 target=[/out/] tmp=1 tmpro=0 "
         "tmppath=[/tmp/a b.tmp] hp=0 jobs=3 layout=2 skip=1 meta=0";
  // Where outputs go: an index that names no layout keeps the output folder.
  QTest::newRow("layout mirrored") << "[Einstellungen]\nAusgabeablage=1\n" << With(kDefaults, "layout", "1");
  // Ausgabeablage outside the three layouts, 3 here and -1 below, selects layout 0.
  QTest::newRow("layout index too high") << "[Einstellungen]\nAusgabeablage=3\n" << kDefaults;
  QTest::newRow("layout index -1") << "[Einstellungen]\nAusgabeablage=-1\n" << kDefaults;
  QTest::newRow("names in other letter cases") << "[EINSTELLUNGEN]\nBITS=3\nschnell=1\n"
                                               << With(With(kDefaults, "bits", "3"), "fast", "1");
  QTest::newRow("hexadecimal 0x") << "[Einstellungen]\nBits=0x2\nSamplerate=0X5\n"
                                  << With(With(kDefaults, "bits", "2"), "rate", "5");
  QTest::newRow("hexadecimal $") << "[Einstellungen]\nBits=$3\n" << With(kDefaults, "bits", "3");
  // Dither outside the five types checks button 2, although a file without the key leaves button 0
  // checked.
  QTest::newRow("dither 7 keeps the window's choice") << "[Einstellungen]\nDither=7\n"
                                                      << With(kDefaults, "dither", "2");
  QTest::newRow("dither -1 keeps the window's choice") << "[Einstellungen]\nDither=-1\n"
                                                       << With(kDefaults, "dither", "2");
  // Text that is no number reads as 0, a valid type, unlike 7 or -1.
  QTest::newRow("dither no number reads as 0") << "[Einstellungen]\nDither=abc\n" << kDefaults;
  QTest::newRow("dither 1") << "[Einstellungen]\nDither=1\n" << With(kDefaults, "dither", "1");
  QTest::newRow("attenuation letters") << "[Einstellungen]\nAbschwaecher=abc\n" << With(kDefaults, "att", "[abc]");
  QTest::newRow("attenuation empty") << "[Einstellungen]\nAbschwaecher=\n" << With(kDefaults, "att", "[]");
  QTest::newRow("flag any number is on") << "[Einstellungen]\nNormalisieren=2\nClippingschutz=-1\n"
                                         << With(With(kDefaults, "normalize", "1"), "twopass", "1");
  QTest::newRow("flag no number is off") << "[Einstellungen]\nSchnell=ja\n" << kDefaults;
  // Files of older versions lack the key: the metadata goes with the outputs.
  QTest::newRow("metadata off") << "[Einstellungen]\nMetadaten=0\n" << With(kDefaults, "meta", "0");
  // With the option off the stored path stays out of the edit, and the edit stays read-only.
  QTest::newRow("temp path ignored while the option is off") << "[Einstellungen]\nTmpFile=0\nTmpFilePfad=/tmp/x.tmp\n"
                                                             << kDefaults;
  // Checking the option makes the edit writable even with no path stored.
  QTest::newRow("temp option on without a path") << "[Einstellungen]\nTmpFile=1\n"
                                                 << With(With(kDefaults, "tmp", "1"), "tmpro", "0");
  // Without its converter the high-precision choice does not survive start-up.
  QTest::newRow("high precision on while its converter is absent") << "[Einstellungen]\nbenutzeHP=1\n" << kDefaults;
  // Concurrent conversions: files of older versions lack the key; a value
  // that is no number gives the default, one beyond the bounds the bound.
  QTest::newRow("jobs within bounds") << "[Einstellungen]\nGleichzeitigeKonvertierungen=7\n"
                                      << With(kDefaults, "jobs", "7");
  QTest::newRow("jobs lowest") << "[Einstellungen]\nGleichzeitigeKonvertierungen=1\n" << With(kDefaults, "jobs", "1");
  QTest::newRow("jobs highest") << "[Einstellungen]\nGleichzeitigeKonvertierungen=64\n"
                                << With(kDefaults, "jobs", "64");
  QTest::newRow("jobs 0 is one") << "[Einstellungen]\nGleichzeitigeKonvertierungen=0\n" << With(kDefaults, "jobs", "1");
  QTest::newRow("jobs negative is one") << "[Einstellungen]\nGleichzeitigeKonvertierungen=-4\n"
                                        << With(kDefaults, "jobs", "1");
  QTest::newRow("jobs 65 is 64") << "[Einstellungen]\nGleichzeitigeKonvertierungen=65\n"
                                 << With(kDefaults, "jobs", "64");
  // 2147483647, the largest signed 32-bit number, is still a number, so it is clamped to 64 rather
  // than falling to the default.
  QTest::newRow("jobs largest stored number is 64") << "[Einstellungen]\nGleichzeitigeKonvertierungen=2147483647\n"
                                                    << With(kDefaults, "jobs", "64");
  // Stored numbers are 32-bit: a longer one is no number at all.
  QTest::newRow("jobs beyond 32 bits") << "[Einstellungen]\nGleichzeitigeKonvertierungen=99999999999\n" << kDefaults;
  // The key matches in all lower case, and 0x10 is 16.
  QTest::newRow("jobs hexadecimal") << "[Einstellungen]\ngleichzeitigekonvertierungen=0x10\n"
                                    << With(kDefaults, "jobs", "16");
  QTest::newRow("jobs no number") << "[Einstellungen]\nGleichzeitigeKonvertierungen=viele\n" << kDefaults;
  // An empty value, like text, gives the default job count.
  QTest::newRow("jobs empty") << "[Einstellungen]\nGleichzeitigeKonvertierungen=\n" << kDefaults;
  // Indices that name no entry select entry 0, so that a run finds either
  // "keep" or a real number in every list.
  QTest::newRow("rate index too high") << "[Einstellungen]\nSamplerate=6\n" << kDefaults;
  QTest::newRow("rate index -1") << "[Einstellungen]\nSamplerate=-1\n" << kDefaults;
  QTest::newRow("rate not a number") << "[Einstellungen]\nSamplerate=48000Hz\n" << kDefaults;
  // 32000 is taken as an index, names no entry, and so selects entry 0.
  QTest::newRow("rate stored as a rate") << "[Einstellungen]\nSamplerate=32000\n" << kDefaults;
  QTest::newRow("bits index too high") << "[Einstellungen]\nBits=4\n" << kDefaults;
  QTest::newRow("noise index -1") << "[Einstellungen]\nRauschen=-1\n" << kDefaults;
  // Entries 5, 3 and 3 are the last valid positions of the rate, bits and noise lists. The
  // too-high rate and bits rows above use one past them.
  QTest::newRow("last entries") << "[Einstellungen]\nSamplerate=5\nBits=3\nRauschen=3\n"
                                << With(With(With(kDefaults, "rate", "5"), "bits", "3"), "noise", "3");
  QTest::newRow("keys of another section") << "[Other]\nBits=3\nDither=4\n" << kDefaults;
}

// Each row starts from a fresh fixture, so a file written by one row never reaches the next.
void SettingsTest::loadPutsStoredValuesIntoTheControls() {
  QFETCH(QString, file);
  QFETCH(QString, expected);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  if (!file.isEmpty()) fixture.WriteSettings(file.toStdString());

  auto form = fixture.CreateMainForm();

  QCOMPARE(Describe(*form), expected);
  // In every row, even with benutzeHP=1 stored, the high-precision box stays hidden, matching hp=0
  // in the expectations.
  QVERIFY(form->HPCheckbox->isHidden());
}

// Controls are set directly, then SaveSettings writes the file the fixture names, and the whole
// file is compared.
void SettingsTest::saveWritesEveryKeyInOrder() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->ComboSampleRate->setCurrentIndex(3);
  // Bits index 3 is written as Bits=3: the window stores list positions as they are.
  form->ComboBits->setCurrentIndex(3);
  form->NoiseComboBox->setCurrentIndex(2);
  form->AttenuateDBEdit->setText("00");
  form->CheckNormalize->setChecked(true);
  form->Dither3Option->setChecked(true);
  form->TargetDirectoryEdit->setText("/out dir/");
  form->TempFileCheckBox->setChecked(true);
  form->TempFilenameEdit->SetFileName("/tmp/t.raw");
  // The box is hidden, yet its checked state is still written as benutzeHP=1.
  form->HPCheckbox->setChecked(true);
  form->ConcurrentJobsSpinBox->setValue(12);
  // Layout position 1 is written as Ausgabeablage=1. Twopass and fast stay off and metadata on,
  // hence Clippingschutz=0, Schnell=0 and Metadaten=1.
  form->LayoutComboBox->setCurrentIndex(1);
  form->SkipExistingCheckBox->setChecked(true);

  form->SaveSettings();

  QCOMPARE(test::ReadFile(fixture.SettingsFile()),
           std::string("[Einstellungen]\r\nSamplerate=3\r\nBits=3\r\nRauschen=2\r\nAbschwaecher=00\r\n"
                       "Clippingschutz=0\r\nNormalisieren=1\r\nSchnell=0\r\nDither=3\r\nZielpfad=/out dir/\r\n"
                       "TmpFile=1\r\nTmpFilePfad=/tmp/t.raw\r\nbenutzeHP=1\r\nGleichzeitigeKonvertierungen=12\r\n"
                       "Ausgabeablage=1\r\nVorhandeneUeberspringen=1\r\nMetadaten=1\r\n"));
}

// Each row is a starting file. The round trip must reproduce whatever the first window made of it,
// not the file itself.
void SettingsTest::roundTripKeepsEveryOption_data() {
  QTest::addColumn<QString>("file");
  QTest::newRow("defaults") << QString();
  QTest::newRow("everything on")
      << "[Einstellungen]\nSamplerate=5\nBits=1\nRauschen=3\nAbschwaecher=12\nClippingschutz=1\nNormalisieren=1\n"
         "Schnell=1\nDither=1\nZielpfad=/x/y/\nTmpFile=1\nTmpFilePfad=/t/a b.tmp\nbenutzeHP=1\n"
         "GleichzeitigeKonvertierungen=64\nAusgabeablage=2\nVorhandeneUeberspringen=1\nMetadaten=0\n";
  QTest::newRow("one job at a time") << "[Einstellungen]\nGleichzeitigeKonvertierungen=1\n";
  // 500 is loaded as 64 and saved as 64, so the second window also reads 64.
  QTest::newRow("jobs out of bounds come back clamped") << "[Einstellungen]\nGleichzeitigeKonvertierungen=500\n";
  // Dither 9 leaves button 2 checked, which the first window then saves as a valid type.
  QTest::newRow("letters as attenuation, dither kept by the window") << "[Einstellungen]\nAbschwaecher=abc\nDither=9\n";
  QTest::newRow("hexadecimal values") << "[Einstellungen]\nBits=0x2\nSamplerate=$4\n";
  // A load strips blanks and quotes around the value, so the save must protect the inner blanks
  // for the second window to see them.
  QTest::newRow("blanks and quotes around values") << "[Einstellungen]\nZielpfad = \" /with blank/ \"\n";
}

void SettingsTest::roundTripKeepsEveryOption() {
  QFETCH(QString, file);
  test::TGuiFixture fixture;
  fixture.AddConverter();
  if (!file.isEmpty()) fixture.WriteSettings(file.toStdString());

  auto first = fixture.CreateMainForm();
  const QString loaded = Describe(*first);
  // Closing the window saves its settings, as saveKeepsWhatItDoesNotOwn shows by reading the file
  // afterwards. close returns true when the window accepted the close.
  QVERIFY(first->close());
  // The first window is destroyed before the second is created, so only the saved file carries the
  // options across.
  first.reset();
  auto second = fixture.CreateMainForm();

  QCOMPARE(Describe(*second), loaded);
}

// The same file rules as in the settings-file test, reached through the window, where the save
// happens on close.
void SettingsTest::saveKeepsWhatItDoesNotOwn() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  fixture.WriteSettings(
      "; kept comment\r\n[Fenster]\r\nLinks=10\r\n[Einstellungen]\r\nEigenerSchluessel=bleibt\r\nTmpFile=0\r\n"
      "TmpFilePfad=/stored/path.tmp\r\nDither=1\r\n");
  auto form = fixture.CreateMainForm();
  // TmpFile=0 keeps the stored path out of the edit.
  QVERIFY(form->TempFilenameEdit->FileName().empty());
  form->Dither4Option->setChecked(true);

  QVERIFY(form->close());

  const std::string written = test::ReadFile(fixture.SettingsFile());
  // A starts-with test: the comment, the other section and the unknown key survive, and owned keys
  // are rewritten where they stand, with Dither now 4. Keys appended after them are not checked.
  QVERIFY2(written.rfind("; kept comment\r\n[Fenster]\r\nLinks=10\r\n[Einstellungen]\r\nEigenerSchluessel=bleibt\r\n"
                         "TmpFile=0\r\nTmpFilePfad=/stored/path.tmp\r\nDither=4\r\n",
                         0) == 0,
           written.c_str());

  // Switched back on, the option finds its stored path again.
  form.reset();
  std::string switchedOn = written;
  // Replaces the 9 characters of the first "TmpFile=0", which precedes the path key.
  switchedOn.replace(switchedOn.find("TmpFile=0"), 9, "TmpFile=1");
  fixture.WriteSettings(switchedOn);
  auto next = fixture.CreateMainForm();
  QCOMPARE(next->TempFilenameEdit->FileName(), std::string("/stored/path.tmp"));
  // With the option on, the edit is writable again.
  QVERIFY(!next->TempFilenameEdit->ReadOnly());
}

void SettingsTest::listWithoutSelectionIsSavedAsEntryZero() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  // Index -1 leaves the list with no selection.
  form->ComboSampleRate->setCurrentIndex(-1);
  form->NoiseComboBox->setCurrentIndex(-1);

  form->SaveSettings();

  // No selection keeps the source's rate and the converter's noise shape,
  // as entry 0 does, and is stored as that entry.
  const std::string written = test::ReadFile(fixture.SettingsFile());
  QVERIFY2(written.find("Samplerate=0\r\n") != std::string::npos, written.c_str());
  QVERIFY2(written.find("Rauschen=0\r\n") != std::string::npos, written.c_str());
  form.reset();
  auto next = fixture.CreateMainForm();
  // Reloaded, Samplerate=0 and Rauschen=0 select entry 0 again.
  QCOMPARE(next->ComboSampleRate->currentIndex(), 0);
  QCOMPARE(next->NoiseComboBox->currentIndex(), 0);
}

// Priority, old batch mode and debug mode are not stored. Whatever they were at close, the next
// window starts from priority entry 1 with both switches off.
void SettingsTest::unsavedOptionsStartFromTheirInitialState() {
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  form->PrioComboBox->setCurrentIndex(2);
  form->UseOldBatchModeCheckbox->setChecked(true);
  form->SetDebugMode(true);
  QVERIFY(form->close());
  form.reset();

  auto next = fixture.CreateMainForm();
  QCOMPARE(next->PrioComboBox->currentIndex(), 1);
  QVERIFY(!next->UseOldBatchModeCheckbox->isChecked());
  QVERIFY(!next->DebugMode());
}

// The converter gets, for every choice the window offers, the option texts
// that its lists show: the typed settings in between change nothing of it.
void SettingsTest::everyChoiceOfTheListsGivesTheArgumentsTheTextsSay() {
  // Nested loops visit every combination of rate, bits, noise and dither type. Each pass sets all
  // four before building, so nothing carries over from the previous pass.
  test::TGuiFixture fixture;
  fixture.AddConverter();
  auto form = fixture.CreateMainForm();
  // The expected --dither number is the button's position in this list.
  const auto dither = form->DitherOptions();
  for (int rate = 0; rate < form->ComboSampleRate->count(); ++rate) {
    for (int bits = 0; bits < form->ComboBits->count(); ++bits) {
      for (int noise = 0; noise < form->NoiseComboBox->count(); ++noise) {
        for (int type = 0; type < static_cast<int>(dither.size()); ++type) {
          form->ComboSampleRate->setCurrentIndex(rate);
          form->ComboBits->setCurrentIndex(bits);
          form->NoiseComboBox->setCurrentIndex(noise);
          dither[static_cast<std::size_t>(type)]->setChecked(true);
          std::string expected;
          // Entry 0 of the rate, bits and noise lists adds no option. With all three at 0 and
          // dither type 2, the arguments are " --dither 2 "/in/a.wav" "/out/a.wav"".
          if (rate > 0) expected += " --rate " + form->ComboSampleRate->currentText().toStdString();
          if (bits > 0) expected += " --bits " + form->ComboBits->currentText().toStdString();
          expected += " --dither " + std::to_string(type);
          if (noise > 0) expected += " --pdf " + form->NoiseComboBox->currentText().toStdString();
          expected += R"( "/in/a.wav" "/out/a.wav")";
          // The fragments are built from the window's typed RunSettings, so this checks the path
          // from controls through settings to arguments.
          const TArgumentFragments fragments = BuildArgumentFragments(form->RunSettings());
          QCOMPARE(ComposeArguments(fragments, "/in/a.wav", "/out/a.wav"), expected);
          // ChosenKHz is the rate text divided by 1000 in whole numbers, so a text of 44100 would
          // give "44". With rate entry 0 it is empty.
          const std::string kHz = rate > 0 ? std::to_string(form->ComboSampleRate->currentText().toInt() / 1000) : "";
          QCOMPARE(fragments.ChosenKHz, kHz);
          // KeepBits is set only for bits entry 0.
          QCOMPARE(fragments.KeepBits, bits == 0);
        }
      }
    }
  }
}

// QTEST_MAIN supplies main and runs the slots of SettingsTest. The included moc file holds the
// meta-object code for the Q_OBJECT class defined in this source.
QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
