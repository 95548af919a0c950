#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ratemill::platform {

// A file that is only ever added to, such as a journal of finished work.
// Each `Append` reaches the system in one write before it returns, so a
// process killed between two calls leaves every earlier piece whole in the
// file, and a reader never sees half of one unless the disk filled up.
class TAppendFile {
 public:
  // Opens `path` for appending, creating it when missing. Throws
  // `ESystemError` when it cannot be opened.
  explicit TAppendFile(const std::string& path);
  ~TAppendFile();
  TAppendFile(const TAppendFile&) = delete;
  TAppendFile& operator=(const TAppendFile&) = delete;

  // Adds `bytes` at the end of the file. Throws `ESystemError` on failure.
  void Append(std::string_view bytes);

  // True when the file holds something and its last byte is not a line
  // end: an earlier writer was cut off in the middle of a line. Throws
  // `ESystemError` when the file cannot be read.
  bool EndsMidLine() const;

 private:
  std::intptr_t FHandle;
};

}  // namespace ratemill::platform
