#include <cxxabi.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <typeinfo>

#include "crash/SystemFacts.h"

// The facts that both systems give the same way: the compiler's runtime is
// libstdc++ on both (mingw-w64 on Windows), so names are made readable alike.
namespace ratemill::crash {
namespace {

std::string Demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && readable ? std::string(readable.get()) : std::string(name);
}

}  // namespace

std::string ExceptionTypeName(const std::exception_ptr& error) {
  if (!error) return {};
  try {
    std::rethrow_exception(error);
  } catch (...) {
    const std::type_info* type = abi::__cxa_current_exception_type();
    return type ? Demangle(type->name()) : std::string();
  }
}

std::string DemangleStackLine(const std::string& line) {
  // Both fatal handlers write "file(mangled+0xoffset) [0xaddress]"; frames
  // written on Windows carry no name, but a report may come from a build
  // that does.
  const std::size_t open = line.find('(');
  if (open == std::string::npos) return line;
  const std::size_t plus = line.find('+', open);
  const std::size_t close = line.find(')', open);
  const std::size_t end = plus < close ? plus : close;
  if (end == std::string::npos || end == open + 1) return line;
  const std::string mangled = line.substr(open + 1, end - open - 1);
  if (mangled.rfind("_Z", 0) != 0) return line;
  return line.substr(0, open + 1) + Demangle(mangled.c_str()) + line.substr(end);
}

long long SecondsSinceEpoch() { return static_cast<long long>(std::time(nullptr)); }

}  // namespace ratemill::crash
