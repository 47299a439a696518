#pragma once

// A full disk without a file system of its own: the kernel's file size limit (RLIMIT_FSIZE)
// makes every write to a regular file past `bytes` fail, partly and then with EFBIG, as a disk
// that fills does with ENOSPC. It needs no mount and no privilege, so it works in a container
// that allows none. SIGXFSZ, which the kernel sends with the failure, is ignored while the limit
// holds, so that the write fails rather than the process ending.

#include <QDir>
#include <QString>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

namespace pm::test {

class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousSignal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

    // The text the system gives a write that failed this way ("File too large").
    static QString reason() { return QString::fromLocal8Bit(std::strerror(EFBIG)); }

    // Why the limit does not make writes fail here (a probe file in `dir` is written past it),
    // or none when it does: a test that needs a full disk skips with this.
    static std::optional<std::string> unavailable(const QDir& dir) {
        const std::string probe = dir.filePath(QStringLiteral(".file-size-probe")).toStdString();
        const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            return "cannot write a probe file in " + dir.path().toStdString();
        }
        ssize_t written = 0;
        int failure = 0;
        {
            const FileSizeLimit limit(4);
            written = ::write(fd, "0123456789", 10);
            failure = written == 4 ? (::write(fd, "x", 1) < 0 ? errno : 0) : 0;
        }
        ::close(fd);
        ::unlink(probe.c_str());
        if (written != 4 || failure != EFBIG) {
            return "the file size limit (RLIMIT_FSIZE) does not make writes fail here, so there is "
                   "no full disk to save on";
        }
        return std::nullopt;
    }

  private:
    rlimit previous_{};
    void (*previousSignal_)(int) = SIG_DFL;
};

}  // namespace pm::test
