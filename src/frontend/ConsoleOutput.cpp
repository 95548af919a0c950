#include "frontend/BatchRun.h"
#include "frontend/ConsoleOutputForm.h"

namespace ratemill {

void AddErrorOutput(TConsoleOutputForm& form, const std::string& file, const std::string& commandLine,
                    std::string& lastErrorFile, const std::string& s, bool startsOnNewLine) {
  if (startsOnNewLine) {
    // The header names the file once for all its error lines, also when they
    // come in several runs of the same file one after the other.
    if (file != lastErrorFile) {
      form.AddErrorLine("Error while processing file " + file);
      form.AddErrorLine("Command line: " + commandLine);
    }
    form.AddErrorLine(s);
  } else {
    form.ReplaceErrorLine(s);
  }
  lastErrorFile = file;
}

}  // namespace ratemill
