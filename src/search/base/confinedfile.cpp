/*
 * Checks that a stored path resolves inside a folder, and reads a regular file whole into memory
 * under a byte bound. confinedPath compares canonical paths only. readRegularFile works below Qt
 * with POSIX calls on an Fd: it checks the type and size of the already opened file, then reads in
 * growing steps. Each failure becomes a FileRead built by the local helper failed, which adds the
 * system's strerror text only when an errno value is given.
 */
#include "search/base/confinedfile.h"

#include "search/base/filedescriptor.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlemis::search {

QString confinedPath(const QString& folder, const QString& path)
{
    if (folder.isEmpty() || path.isEmpty())
        return {};
    const QString root = QFileInfo(folder).canonicalFilePath();
    // canonicalFilePath follows links and drops . and .. parts, and gives an empty string for a
    // path that does not exist, so a missing file or folder is refused by the check below.
    const QString real = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || real.isEmpty())
        return {};
    if (real == root)
        return real;
    // The trailing slash keeps a sibling such as /s2 from passing as inside /s; a root of /
    // already ends in a slash and is used as it is.
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return real.startsWith(prefix) ? real : QString();
}

namespace {

FileRead failed(FileRead::Error error, int err = 0)
{
    FileRead r;
    r.error = error;
    if (err)
        r.cause = QString::fromLocal8Bit(std::strerror(err));
    return r;
}

}  // namespace

FileRead readRegularFile(const QString& path, qint64 maxBytes)
{
    const QByteArray native = QFile::encodeName(path);
    const Fd fd(::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        // errno is copied at once, before any other call can overwrite it.
        const int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            return failed(FileRead::Error::Missing);
        if (err == ELOOP)  // a final link: callers pass resolved paths, so this one changed under us
            return failed(FileRead::Error::NotRegular);
        return failed(FileRead::Error::Unreadable, err);
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return failed(FileRead::Error::Unreadable, errno);
    if (!S_ISREG(st.st_mode))
        return failed(FileRead::Error::NotRegular);
    if (st.st_size > maxBytes)
        return failed(FileRead::Error::TooLarge);

    FileRead r;
    try {
        // Files of /proc report no size; they are read in steps up to the bound.
        qint64 capacity = st.st_size > 0 ? st.st_size : 64 * 1024;
        // A known size is read in one buffer of that size. A size of 0, as a /proc file reports,
        // starts at 64 KiB and doubles further down: 64 KiB, 128 KiB, 256 KiB, and so on, each
        // step capped at maxBytes.
        r.bytes.resize(qsizetype(qMin(capacity, maxBytes)));
        qint64 filled = 0;
        while (true) {
            if (filled == r.bytes.size()) {
                // Once the buffer holds maxBytes, a one-byte read decides the outcome: data means
                // TooLarge, end of file ends the loop, and EINTR tries again.
                if (filled >= maxBytes) {
                    // Full at the bound: one byte more means the file is too large.
                    char probe;
                    const ssize_t n = ::read(fd.get(), &probe, 1);
                    if (n > 0)
                        return failed(FileRead::Error::TooLarge);
                    if (n < 0 && errno != EINTR)
                        return failed(FileRead::Error::Unreadable, errno);
                    if (n == 0)
                        break;
                    continue;
                }
                r.bytes.resize(qsizetype(qMin(maxBytes, filled * 2)));
            }
            const ssize_t n = ::read(fd.get(), r.bytes.data() + filled, std::size_t(r.bytes.size() - filled));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return failed(FileRead::Error::Unreadable, errno);
            }
            if (n == 0)
                break;
            filled += n;
        }
        r.bytes.truncate(qsizetype(filled));
        r.bytes.squeeze();
    } catch (const std::bad_alloc&) {
        return failed(FileRead::Error::TooLarge);
    } catch (const std::length_error&) {
        return failed(FileRead::Error::TooLarge);
    }
    return r;
}

}  // namespace orlemis::search
