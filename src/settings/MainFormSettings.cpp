/*
 * Moves run options between the main window's controls and a TRunSettings: RunSettings reads every
 * control into a typed value, ApplyRunSettings sets the controls from one, and LoadSettings and
 * SaveSettings join these to the settings file at FSettingsFile. The lists map entry positions to
 * values through the same kStored tables whose indices the file stores, so each list's entries
 * must stay in the order of its table.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <algorithm>
#include <array>

#include "frontend/FilenameEdit.h"
#include "frontend/MainForm.h"
#include "frontend/UpDown.h"
#include "settings/ConcurrentJobs.h"
#include "settings/RunSettingsFile.h"

namespace ratemill {
namespace {

// The value of the list's chosen entry; a list without a selection counts
// as its entry 0 (keep the source's value, the converter's default), so a
// run never gets an option without its value.
template <std::size_t N>
int ChosenValue(const QComboBox* combo, const std::array<int, N>& values) {
  const int index = combo->currentIndex();
  return values[index > 0 && index < static_cast<int>(N) ? static_cast<std::size_t>(index) : 0];
}

// Selects the entry of `value`; a value the list does not hold selects entry 0.
template <std::size_t N>
void SelectValue(QComboBox* combo, int value, const std::array<int, N>& values) {
  // For example a rate of 48000 sits at position 3 of kStoredRates and selects entry 3, while a
  // rate such as 88200 selects entry 0, which keeps the source's rate.
  const auto found = std::find(values.begin(), values.end(), value);
  combo->setCurrentIndex(found == values.end() ? 0 : static_cast<int>(found - values.begin()));
}

// The priority list's entries in their order.
constexpr std::array<TProcessPriority, 3> kPriorities = {TProcessPriority::Idle, TProcessPriority::Normal,
                                                         TProcessPriority::High};

}  // namespace

// Only the fields with a control here are filled from the window; any other field, such as
// RaiseFloatAttenuation, keeps its default.
TRunSettings TMainForm::RunSettings() const {
  TRunSettings settings;
  settings.SampleRate = ChosenValue(ComboSampleRate, kStoredRates);
  settings.Bits = ChosenValue(ComboBits, kStoredBits);
  settings.NoiseShape = ChosenValue(NoiseComboBox, kStoredNoiseShapes);
  settings.Attenuation = AttenuateDBEdit->text().toStdString();
  settings.TwoPass = CheckTwoPass->isChecked();
  settings.Normalize = CheckNormalize->isChecked();
  settings.CopyMetadata = CopyMetadataCheckBox->isChecked();
  settings.Dither = DitherIndex();
  settings.Fast = CheckFast->isChecked();
  settings.TempFile = TempFileCheckBox->isChecked();
  settings.TempFileName = TempFilenameEdit->FileName();
  settings.UseHP = HPCheckbox->isChecked();
  settings.OldBatchWay = UseOldBatchModeCheckbox->isChecked();
  settings.ConcurrentJobs = ConcurrentJobsSpinBox->value();
  settings.OutputFolder = TargetDirectory();
  settings.Layout = OutputLayout();
  settings.SkipExisting = SkipExistingCheckBox->isChecked();
  // currentIndex is -1 when the list has no selection; that, or any index past the three entries,
  // gives Normal priority.
  const int priority = PrioComboBox->currentIndex();
  settings.Priority = priority >= 0 && priority < static_cast<int>(kPriorities.size())
                          ? kPriorities[static_cast<std::size_t>(priority)]
                          : TProcessPriority::Normal;
  return settings;
}

void TMainForm::ApplyRunSettings(const TRunSettings& settings) {
  SelectValue(ComboSampleRate, settings.SampleRate, kStoredRates);
  SelectValue(ComboBits, settings.Bits, kStoredBits);
  SelectValue(NoiseComboBox, settings.NoiseShape, kStoredNoiseShapes);

  AttenuateDBEdit->setText(QString::fromStdString(settings.Attenuation));
  UpDownButtons->SetMin(0);

  CheckTwoPass->setChecked(settings.TwoPass);
  CheckNormalize->setChecked(settings.Normalize);
  CopyMetadataCheckBox->setChecked(settings.CopyMetadata);
  CheckFast->setChecked(settings.Fast);
  SetDitherIndex(settings.Dither);
  SetTargetDirectory(settings.OutputFolder);

  // Changing the box runs its handler, which sets the edit's read-only state.
  TempFileCheckBox->setChecked(settings.TempFile);
  // The box is read back instead of settings.TempFile, and the stored name is put into the edit
  // only while the option is on. With it off, the edit keeps whatever name it held before.
  if (TempFileCheckBox->isChecked()) {
    TempFilenameEdit->SetFileName(settings.TempFileName);
    TempFilenameEdit->SetReadOnly(false);
  }
  HPCheckbox->setChecked(settings.UseHP);
  UseOldBatchModeCheckbox->setChecked(settings.OldBatchWay);
  // The value is clamped into the option's bounds before the spin box gets it.
  ConcurrentJobsSpinBox->setValue(ClampConcurrentJobs(settings.ConcurrentJobs));
  SetOutputLayout(settings.Layout);
  SkipExistingCheckBox->setChecked(settings.SkipExisting);
  // This is the reverse of the lookup in RunSettings: a priority that is not among the list's
  // three entries, such as RealTime, selects entry 1, Normal.
  const auto priority = std::find(kPriorities.begin(), kPriorities.end(), settings.Priority);
  PrioComboBox->setCurrentIndex(priority == kPriorities.end() ? 1 : static_cast<int>(priority - kPriorities.begin()));
}

// A missing file or key loads as the fresh-installation value, so every control set here gets a
// value.
void TMainForm::LoadSettings() { ApplyRunSettings(LoadRunSettings(FSettingsFile)); }

// This throws when the file cannot be written, as SaveRunSettings does.
void TMainForm::SaveSettings() { SaveRunSettings(FSettingsFile, RunSettings()); }

}  // namespace ratemill
