/*
 * Finds this user's cache folder, names each cache file after a hash of its database's path, and
 * opens the folder as a descriptor only after checking that it is a real directory of this user's.
 * Later lookups go through that descriptor, and removeAbandonedPartials uses it to delete the
 * temporary files of processes that have exited.
 */
#include "search/index/cachefolder.h"

#include "search/base/messages.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace orlemis::search {

QString cacheFolderPath()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(base).filePath(QStringLiteral("talvene-orlemis"));
}

std::uint64_t databasePathHash(const QString& databasePath)
{
    const QFileInfo info(databasePath);
    const QString canonical = info.canonicalFilePath();
    const QByteArray path = (canonical.isEmpty() ? info.absoluteFilePath() : canonical).toUtf8();
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (const char c : path)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    return h;
}

QString cacheFileName(const QString& databasePath)
{
    // Zero-padded to 16 hex digits, so the hash always fills offsets 0 to 15 of the name, which
    // removeAbandonedPartials relies on when it looks for the mark at 16.
    return QStringLiteral("%1.cache").arg(databasePathHash(databasePath), 16, 16, QLatin1Char('0'));
}

bool writableByOthers(const struct stat& st) { return (st.st_mode & (S_IWGRP | S_IWOTH)) != 0; }

bool isOwnFile(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !writableByOthers(st);
}

// One that somebody else made, or that is a link, is not used at all, as its files could be
// planted.
Result<std::shared_ptr<Fd>> openCacheFolder(bool create)
{
    const QString folder = cacheFolderPath();
    const QByteArray name = QFile::encodeName(folder);
    if (create) {
        QDir().mkpath(QFileInfo(folder).path());
        if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
            return Failure{messages::cacheWriteFailed(folder)};
    }
    // O_NOFOLLOW turns a link into ELOOP and O_DIRECTORY turns a non-folder into ENOTDIR; both are
    // reported as unsafe rather than as a write failure.
    auto fd = std::make_shared<Fd>(::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (fd->get() < 0) {
        if (errno == ELOOP || errno == ENOTDIR)
            return Failure{messages::cacheFolderUnsafe(folder)};
        return Failure{messages::cacheWriteFailed(folder)};
    }
    struct stat st;
    if (::fstat(fd->get(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return Failure{messages::cacheFolderUnsafe(folder)};
    // A folder of this user's that others can write to is closed to them instead of being refused.
    if (writableByOthers(st) && ::fchmod(fd->get(), 0700) != 0)
        return Failure{messages::cacheFolderUnsafe(folder)};
    return fd;
}

void removeAbandonedPartials(int folder)
{
    // closedir also closes the descriptor that fdopendir took, so a duplicate is handed over and
    // folder stays open for the unlinks.
    const int copy = ::dup(folder);
    if (copy < 0)
        return;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return;
    }
    std::vector<std::string> abandoned;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name(e->d_name);
        const std::size_t mark = name.find(".cache.tmp");
        // Only names with the mark at offset 16 and a suffix of 1 to 10 characters go on, so a
        // 10-digit pid cannot overflow long long.
        if (mark != 16 || name.size() == mark + 10 || name.size() > mark + 20)
            continue;
        long long pid = 0;
        bool digits = true;
        for (char c : name.substr(mark + 10)) {
            digits = digits && c >= '0' && c <= '9';
            pid = pid * 10 + (c - '0');
        }
        // Signal 0 only probes for the process: ESRCH means there is no such process, while EPERM
        // (alive but another user's) keeps the file.
        if (digits && pid > 0 && pid != ::getpid() && pid <= std::numeric_limits<pid_t>::max()
            && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            abandoned.emplace_back(name);
    }
    ::closedir(dir);
    for (const std::string& name : abandoned)
        ::unlinkat(folder, name.c_str(), 0);
}

}  // namespace orlemis::search
