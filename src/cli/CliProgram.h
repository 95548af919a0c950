#pragma once

#include <string>
#include <vector>

namespace ratemill::cli {

// The whole command line program: `arguments` without the program's own
// name; returns the exit status.
int RunCommandLine(const std::vector<std::string>& arguments);

}  // namespace ratemill::cli
