#pragma once
// A file descriptor that is closed when it goes, for the few places that work on files
// below Qt's file classes (opening without following links or waiting on pipes, openat in
// a checked folder, fsync before a rename).
//
//   const Fd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));  if (fd.get() < 0) ...
//   out.close()        -> the result of close(2), where a delayed write error shows
//   out.syncAndClose() -> false (errno set) when fsync(2) or close(2) fails
//   readAt(fd, buf, n, at) / writeAt(fd, buf, n, at) -> all n bytes at offset `at`, or false

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <utility>

#include <unistd.h>

namespace orlemis::search {

class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Fd& operator=(Fd&& other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    int get() const { return m_fd; }

    int close()
    {
        const int rc = m_fd >= 0 ? ::close(m_fd) : 0;
        m_fd = -1;
        return rc;
    }

    // Flushes the file to the disk and closes it.
    bool syncAndClose()
    {
        const int fd = std::exchange(m_fd, -1);
        if (::fsync(fd) != 0) {
            const int e = errno;
            ::close(fd);
            errno = e;
            return false;
        }
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

// All of `bytes` at `offset`, through EINTR and short transfers; false when not (writeAt
// leaves errno saying why, EIO for a write that made no progress).
inline bool writeAt(int fd, const void* data, std::uint64_t bytes, std::uint64_t offset)
{
    const auto* p = static_cast<const char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pwrite(fd, p, std::size_t(std::min<std::uint64_t>(bytes, 1 << 30)), off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        p += n;
        bytes -= std::uint64_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

inline bool readAt(int fd, void* data, std::size_t bytes, std::uint64_t offset)
{
    auto* p = static_cast<char*>(data);
    while (bytes > 0) {
        const ssize_t n = ::pread(fd, p, bytes, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        bytes -= std::size_t(n);
        offset += std::uint64_t(n);
    }
    return true;
}

}  // namespace orlemis::search
