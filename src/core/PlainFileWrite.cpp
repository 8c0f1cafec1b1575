/*
 * Writes the bytes with plain system calls, in the order open, write, optional fsync, close. A
 * failure after the open leaves the file in place, possibly cut short, since nothing is rolled
 * back.
 */
#include "PlainFileWrite.h"

#include <Poco/Exception.h>
#include <Poco/Format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace PlainFileWrite {

namespace {

[[noreturn]] void RaiseFailure(const char* call, const std::string& path, int error)
{
    throw Poco::WriteFileException(
        Poco::format("%s %s: %s", std::string(call), path, std::string(std::strerror(error))));
}

}  // namespace

void WriteWhole(const std::string& path, const std::string& bytes, bool synced)
{
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0)
        RaiseFailure("open", path, errno);
    std::string::size_type written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(descriptor, bytes.data() + written, bytes.size() - written);
        if (result < 0 && errno == EINTR)
            continue;
        if (result <= 0) {
            // A write that returns 0 sets no errno, so EIO is reported instead; errno is saved
            // first because close may overwrite it.
            const int error = result < 0 ? errno : EIO;
            ::close(descriptor);
            RaiseFailure("write", path, error);
        }
        // A write may accept fewer bytes than asked; the next turn continues behind them.
        written += static_cast<std::string::size_type>(result);
    }
    if (synced && ::fsync(descriptor) != 0) {
        const int error = errno;
        ::close(descriptor);
        RaiseFailure("fsync", path, error);
    }
    if (::close(descriptor) != 0)
        RaiseFailure("close", path, errno);
}

}  // namespace PlainFileWrite
