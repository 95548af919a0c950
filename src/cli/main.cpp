/*
 * Drops the program name from the arguments, runs the command line with the rest, and turns an
 * escaping exception into one standard-error line and a failure status.
 */
#include <exception>
#include <string>
#include <vector>

#include "cli/CliOptions.h"
#include "cli/CliProgram.h"
#include "platform/Console.h"

int main(int argc, char** argv) {
  try {
    std::vector<std::string> arguments = ratemill::platform::ProgramArguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());
    return ratemill::cli::RunCommandLine(arguments);
  } catch (const std::exception& error) {
    ratemill::platform::WriteStandardError(std::string("ratemill-cli: ") + error.what() + "\n");
    return ratemill::cli::kExitFailed;
  }
}
