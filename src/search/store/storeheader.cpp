/*
 * Tells a store's format from its first bytes. readStoreHeader stats the name and refuses anything
 * but a regular file, opens it non-blocking, checks the open file again with fstat, and reads up
 * to the asked number of bytes. detectStoreFormat asks it for 32 bytes and matches the SQLite or
 * Jet signature. Every failure carries the user's message from messages.h.
 */
#include "search/store/storeheader.h"

#include "search/base/messages.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orlemis::search {

Result<StoreHeader> readStoreHeader(const QString& path, qint64 bytes)
{
    const QByteArray name = QFile::encodeName(path);
    // Only a regular file is opened: a pipe would block the open or the read for as long
    // as nobody writes to it, and a device may never end. The type is checked before the
    // open and again on the open file, in case the name was changed in between; the open
    // itself never waits.
    struct stat info {};
    // ENOENT, or ENOTDIR for a path part that is not a folder, counts as missing; any other error
    // is reported with its strerror text.
    if (::stat(name.constData(), &info) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return Failure{messages::storeMissing(path)};
        return Failure{messages::storeUnreadable(path, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    // Used for both checks: a folder gets its own cause, and any other non-regular type gets the
    // not-regular message.
    const auto notRegular = [&](const struct stat& st) -> std::optional<Failure> {
        if (S_ISDIR(st.st_mode))
            return Failure{messages::storeUnreadable(path, messages::causeIsFolder())};
        if (!S_ISREG(st.st_mode))
            return Failure{messages::storeNotRegular(path)};
        return std::nullopt;
    };
    if (auto failure = notRegular(info))
        return *failure;
    // O_NONBLOCK keeps a FIFO's open from waiting for a writer, and O_NOCTTY keeps a terminal from
    // becoming the controlling one.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return Failure{messages::storeMissing(path)};
        return Failure{messages::storeUnreadable(path, QString::fromLocal8Bit(std::strerror(errno)))};
    }
    // Closes fd on every return below.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &info) != 0)
        return Failure{messages::storeUnreadable(path, QString::fromLocal8Bit(std::strerror(errno)))};
    if (auto failure = notRegular(info))
        return *failure;
    StoreHeader header;
    header.fileSize = qint64(info.st_size);
    // The request is clamped to [0, fileSize]: 32 bytes asked of a 10-byte file gives 10, and a
    // negative request gives 0.
    header.bytes.resize(qsizetype(std::max<qint64>(0, std::min(bytes, header.fileSize))));
    qsizetype got = 0;
    // A read may return fewer bytes than asked, so this loops, retries on EINTR and stops at end
    // of file if the file shrank after fstat.
    while (got < header.bytes.size()) {
        const ssize_t n = ::read(fd, header.bytes.data() + got, std::size_t(header.bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Failure{messages::storeUnreadable(path, QString::fromLocal8Bit(std::strerror(errno)))};
        if (n == 0)
            break;
        got += n;
    }
    header.bytes.truncate(got);
    return header;
}

Result<StoreFormat> detectStoreFormat(const QString& path)
{
    const Result<StoreHeader> read = readStoreHeader(path, 32);
    if (!read)
        return Failure{read.error()};
    const QByteArray& header = read->bytes;
    if (header.isEmpty())
        return Failure{messages::storeCorrupt(path, messages::causeEmpty())};
    // The literal keeps its trailing NUL, so all 16 bytes are compared.
    if (header.startsWith(QByteArrayLiteral("SQLite format 3\0")))
        return StoreFormat::SQLite;
    // 0x15 bytes reach offset 0x14, the version byte; mid(4, 15) is the signature.
    if (header.size() >= 0x15 && header.mid(4, 15) == QByteArrayLiteral("Standard Jet DB")) {
        const int version = static_cast<unsigned char>(header[0x14]);
        if (version == 0)
            return StoreFormat::Jet3;
        if (version == 1)
            return StoreFormat::Jet4;
        return Failure{messages::storeUnsupported(path, messages::causeLaterAccess())};
    }
    if (header.size() >= 19 && header.mid(4, 15) == QByteArrayLiteral("Standard ACE DB"))
        return Failure{messages::storeUnsupported(path, messages::access::accdbFormat())};
    return Failure{messages::storeNotDatabase(path)};
}

}  // namespace orlemis::search
