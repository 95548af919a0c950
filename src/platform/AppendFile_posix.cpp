#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/AppendFile.h"
#include "platform/Errors.h"

namespace ratemill::platform {

TAppendFile::TAppendFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) throw ESystemError(errno);
  FHandle = fd;
}

TAppendFile::~TAppendFile() { ::close(static_cast<int>(FHandle)); }

void TAppendFile::Append(std::string_view bytes) {
  // With O_APPEND each write lands at the end as one piece; a short write
  // (a full disk, a signal) goes on where it stopped.
  while (!bytes.empty()) {
    const ssize_t written = ::write(static_cast<int>(FHandle), bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw ESystemError(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool TAppendFile::EndsMidLine() const {
  const int fd = static_cast<int>(FHandle);
  struct stat facts {};
  if (::fstat(fd, &facts) != 0) throw ESystemError(errno);
  if (facts.st_size == 0) return false;
  char last = '\n';
  for (;;) {
    const ssize_t read = ::pread(fd, &last, 1, facts.st_size - 1);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) throw ESystemError(errno);
    return read == 1 && last != '\n';
  }
}

}  // namespace ratemill::platform
