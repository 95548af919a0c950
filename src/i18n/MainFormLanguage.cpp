/*
 * Reads the language file in the data folder and puts its texts into the main window. They go into
 * the captions, combo box items and accessible names, and into the message strings that other
 * operations show later, such as the attenuation warning, the clash question and the resume
 * question. Combo items are retexted without changing which item is selected. At the end the file
 * count label is redrawn, and the run status texts are handed to the console window when it and
 * its table model exist.
 */
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "frontend/ConsoleOutputForm.h"
#include "frontend/MainForm.h"
#include "frontend/RunStatusModel.h"
#include "i18n/TextCatalogue.h"
#include "platform/IniFile.h"

namespace ratemill {
namespace {

// A caption as a screen reader says it: without the accelerator marks, with
// a doubled "&" as the one character it shows.
QString WithoutAccelerator(QString caption) {
  // A NUL character holds the place of each doubled mark while the single marks are removed. For
  // example, "&Jobs && Threads" becomes "Jobs & Threads".
  caption.replace("&&", QString(QChar(0)));
  caption.remove('&');
  return caption.replace(QChar(0), '&');
}

// Replaces the item's text and keeps the list's selection where it was.
void RetextItem(QComboBox* combo, int index, const std::string& text) {
  const int selected = combo->currentIndex();
  combo->setItemText(index, QString::fromStdString(text));
  // The index is restored in case changing the text moved the current item.
  combo->setCurrentIndex(selected);
}

}  // namespace

void TMainForm::ApplyLanguage() {
  // The file is opened once for every text. The lambda gives a `QString` for the widget setters,
  // and `ReadWindowText` is called directly where a `std::string` is kept.
  const platform::TIniFile file(LanguageFileName(FServices.DataDir));
  auto text = [&file](TTextId id) { return QString::fromStdString(ReadWindowText(file, id)); };

  BatchAddFilesButton->setText(text(TTextId::BatchButton));
  FilesGroupBox->setTitle(text(TTextId::GroupFiles));

  GroupOptions->setTitle(text(TTextId::GroupOptions));
  OpenButton->setText(text(TTextId::OpenButton));
  DeleteButton->setText(text(TTextId::DeleteButton));
  CancelButton->setText(text(TTextId::CancelButton));
  FindFolderButton->setText(text(TTextId::FindFolderButton));
  LabelSampleRate->setText(text(TTextId::LabelSampleRate));

  // Only the first item of the rate and bits lists is retexted; the other items keep their text.
  RetextItem(ComboSampleRate, 0, ReadWindowText(file, TTextId::DontChangeSampleRate));
  RetextItem(ComboBits, 0, ReadWindowText(file, TTextId::DontChangeBitRate));

  LabelAttenuation->setText(text(TTextId::LabelAttenuation));
  LabelTargetDir->setText(text(TTextId::LabelTargetDir));
  LabelBits->setText(text(TTextId::LabelBits));
  LabelPDFofNoise->setText(text(TTextId::LabelPDFofNoise));
  CheckFast->setText(text(TTextId::CheckFast));
  CheckTwoPass->setText(text(TTextId::CheckTwoPass));
  CheckNormalize->setText(text(TTextId::CheckNormalize));
  CopyMetadataCheckBox->setText(text(TTextId::CopyMetadataCheckBox));
  GroupDither->setTitle(text(TTextId::GroupDither));
  StartButton->setText(text(TTextId::StartButton));
  TempFileCheckBox->setText(text(TTextId::TempFileCheckBox));
  HPCheckbox->setText(text(TTextId::HPCheckBox));
  UseOldBatchModeCheckbox->setText(text(TTextId::UseOldBatchModeCheckbox));
  PrioForSSRCLabel->setText(text(TTextId::PrioForSSRCLabel));
  LabelConcurrentJobs->setText(text(TTextId::LabelConcurrentJobs));
  LabelLayout->setText(text(TTextId::LabelLayout));
  // This is read back from the label just set on the line above, so it must follow that line to
  // get the new language.
  LayoutComboBox->setAccessibleName(WithoutAccelerator(LabelLayout->text()));
  // The three layout items are retexted by position, so the combo's item order must match these
  // ids.
  RetextItem(LayoutComboBox, 0, ReadWindowText(file, TTextId::LayoutFolder));
  RetextItem(LayoutComboBox, 1, ReadWindowText(file, TTextId::LayoutMirror));
  RetextItem(LayoutComboBox, 2, ReadWindowText(file, TTextId::LayoutBeside));
  SkipExistingCheckBox->setText(text(TTextId::SkipExistingCheckBox));
  // Assistive technology names the control in the program's language, as
  // its label reads.
  ConcurrentJobsSpinBox->setAccessibleName(WithoutAccelerator(LabelConcurrentJobs->text()));

  // This follows the same pattern as `RetextItem`, but with the lambda's `QString` texts.
  const int priority = PrioComboBox->currentIndex();
  PrioComboBox->setItemText(0, text(TTextId::PrioLow));
  PrioComboBox->setItemText(1, text(TTextId::PrioNormal));
  PrioComboBox->setItemText(2, text(TTextId::PrioHigh));
  PrioComboBox->setCurrentIndex(priority);

  // These are only stored here; nothing shows them now. Operations such as `CheckAttenuation`,
  // `ClashQuestion` and `OfferUnfinishedRuns` read them when they run, so a language change
  // reaches their next message.
  FMsgMissingSSRC = ReadWindowText(file, TTextId::MissingSSRC);
  FMsgMissingSSRCFolders = ReadWindowText(file, TTextId::MissingSSRCFolders);
  FMsgNoFilesSelected = ReadWindowText(file, TTextId::NoFilesSelected);
  FMsgCreateNewDirQuery = ReadWindowText(file, TTextId::CreateNewDirQuery);
  FMsgStatusCheckingParameters = ReadWindowText(file, TTextId::StatusCheckParameters);
  FMsgStatusProcessingFile = ReadWindowText(file, TTextId::StatusProcessFile);
  FMsgNoTmpFileName = ReadWindowText(file, TTextId::NoTmpFileName);
  FMsgInvalidAttenuation = ReadWindowText(file, TTextId::InvalidAttenuation);

  FMsgProgressCount = ReadWindowText(file, TTextId::ProgressCount);
  FMsgProgressTimeLeft = ReadWindowText(file, TTextId::ProgressTimeLeft);
  FMsgSummary.Files = ReadWindowText(file, TTextId::SummaryFiles);
  FMsgSummary.OneFile = ReadWindowText(file, TTextId::SummaryOneFile);
  FMsgSummary.Converted = ReadWindowText(file, TTextId::SummaryConverted);
  FMsgSummary.Failed = ReadWindowText(file, TTextId::SummaryFailed);
  FMsgSummary.Skipped = ReadWindowText(file, TTextId::SummarySkipped);
  FMsgSummary.Cancelled = ReadWindowText(file, TTextId::SummaryCancelled);
  FMsgFailedFilesBox = ReadWindowText(file, TTextId::FailedFilesBox);
  FMsgMoreFailedFiles = ReadWindowText(file, TTextId::MoreFailedFiles);
  FMsgOutputExistsReason = ReadWindowText(file, TTextId::OutputExistsReason);
  FMsgOpenFilesTitle = ReadWindowText(file, TTextId::OpenFilesTitle);
  FMsgFilterWav = ReadWindowText(file, TTextId::FilterWav);
  FMsgFilterAll = ReadWindowText(file, TTextId::FilterAll);
  FMsgBrowseFolderTitle = ReadWindowText(file, TTextId::BrowseFolderTitle);
  FMsgClashQuery = ReadWindowText(file, TTextId::ClashQuery);
  FMsgClashSkipReason = ReadWindowText(file, TTextId::ClashSkipReason);
  FMsgResumeQuery = ReadWindowText(file, TTextId::ResumeQuery);

  // These ids follow the caption order of `TRunStatusTexts`: columns in `TColumn` order and states
  // in `TFileState` order. The loops take their bounds (8 and 6) from those arrays.
  const TTextId columns[] = {TTextId::ColumnFile,   TTextId::ColumnState, TTextId::ColumnProgress, TTextId::ColumnTime,
                             TTextId::ColumnResult, TTextId::ColumnLevel, TTextId::ColumnMetadata, TTextId::ColumnNote};
  const TTextId states[] = {TTextId::StateWaiting, TTextId::StateRunning, TTextId::StateDone,
                            TTextId::StateFailed,  TTextId::StateSkipped, TTextId::StateCancelled};
  for (std::size_t i = 0; i < FRunStatusTexts.Columns.size(); ++i)
    FRunStatusTexts.Columns[i] = ReadWindowText(file, columns[i]);
  for (std::size_t i = 0; i < FRunStatusTexts.States.size(); ++i)
    FRunStatusTexts.States[i] = ReadWindowText(file, states[i]);
  FRunStatusTexts.Format = ReadWindowText(file, TTextId::ResultFormat);
  FRunStatusTexts.Clipped = ReadWindowText(file, TTextId::LevelClipped);
  FRunStatusTexts.Dropped = ReadWindowText(file, TTextId::MetadataDropped);
  FRunStatusTexts.Unknown = ReadWindowText(file, TTextId::MetadataUnknown);
  FRunStatusTableName = ReadWindowText(file, TTextId::StatusTableName);
  // The progress bar is named after the progress column's caption, so assistive technology uses
  // the same word as the table.
  RunProgressBar->setAccessibleName(
      QString::fromStdString(FRunStatusTexts.Columns[static_cast<std::size_t>(TRunStatusModel::colProgress)]));
  // The count under the list is rebuilt in the new language.
  ShowFileCount();
  ApplyConsoleTexts();
}

void TMainForm::ApplyConsoleTexts() {
  // Without a console window or its model, the texts stay only in `FRunStatusTexts`.
  if (FConsoleOutputForm == nullptr || FConsoleOutputForm->RunStatus == nullptr) return;
  // `SetTexts` refreshes the headers and every row itself, so the table changes language at once.
  FConsoleOutputForm->RunStatus->SetTexts(FRunStatusTexts);
  FConsoleOutputForm->RunStatusView->setAccessibleName(QString::fromStdString(FRunStatusTableName));
}

}  // namespace ratemill
