#include <QCheckBox>

#include "batch/BatchPlan.h"
#include "batch/RunJournal.h"
#include "frontend/MainForm.h"
#include "platform/FileSystem.h"
#include "settings/RunSettingsFile.h"

namespace ratemill {
namespace {

// So many clashes are named in the question; the rest are counted.
constexpr std::size_t kNamedClashes = 5;

// `mark` ("%1") in `text` replaced by `value`.
std::string Fill(std::string text, const std::string& value) {
  const std::size_t at = text.find("%1");
  if (at != std::string::npos) text.replace(at, 2, value);
  return text;
}

}  // namespace

std::string TMainForm::ClashQuestion(const std::vector<TOutputClash>& clashes,
                                     const std::vector<TPlannedEntry>& plan) const {
  // The user sees each output with every source that would write it.
  std::string text = FMsgClashQuery + "\n";
  for (std::size_t c = 0; c < clashes.size() && c < kNamedClashes; ++c) {
    text += "\n" + clashes[c].Output;
    for (std::size_t entry : clashes[c].Entries) text += "\n    " + plan[entry].Job.Source;
  }
  if (clashes.size() > kNamedClashes)
    text += "\n" + Fill(FMsgMoreFailedFiles, std::to_string(clashes.size() - kNamedClashes));
  return text;
}

void TMainForm::OfferUnfinishedRuns() {
  for (const TUnfinishedRun& run : FindUnfinishedRuns(FServices.DataDir + "log" + platform::PathDelim)) {
    std::string text = FMsgResumeQuery;
    for (const auto& [mark, number] : {std::pair{"%1", run.Remaining.size()}, std::pair{"%2", run.Sources}}) {
      if (const std::size_t at = text.find(mark); at != std::string::npos) text.replace(at, 2, std::to_string(number));
    }
    const platform::TMessageAnswer answer = FServices.MessageBoxes->Show(platform::TMessageKind::ConfirmYesNo, text);
    // A box closed without an answer asks again at the next start.
    if (answer != platform::TMessageAnswer::Yes && answer != platform::TMessageAnswer::No) continue;
    if (answer == platform::TMessageAnswer::Yes) {
      if (platform::FileExists(run.SettingsPath)) ApplyRunSettings(LoadRunSettings(run.SettingsPath));
      AddFileListSources(run.Remaining);
    }
    platform::RemoveFile(run.JournalPath);
    platform::RemoveFile(run.SettingsPath);
  }
}

}  // namespace ratemill
