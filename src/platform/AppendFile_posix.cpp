#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AppendFile.h"
#include "platform/Errors.h"

namespace ratemill::platform {

TAppendFile::TAppendFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) throw ESystemError(errno);
  handle_ = fd;
}

TAppendFile::~TAppendFile() { ::close(static_cast<int>(handle_)); }

void TAppendFile::Append(std::string_view bytes) {
  // With O_APPEND each write lands at the end as one piece; a short write
  // (a full disk, a signal) goes on where it stopped.
  while (!bytes.empty()) {
    const ssize_t written = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw ESystemError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace ratemill::platform
