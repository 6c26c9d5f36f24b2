#include "common/fileio.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvi {

namespace {
QString systemError(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
}

// The folder's entry for the renamed file reaches the disk only when the folder is synced.
// Some file systems cannot sync a folder; the file itself is on disk by then, so that is no
// failure of the save.
void syncFolderOf(const QString& file) {
    const QString folder = QFileInfo(QFileInfo(file).canonicalFilePath()).absolutePath();
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}
} // namespace

bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    // QSaveFile writes to a new temporary file beside the link's target, keeps the target's
    // permissions and renames only on commit; a failed or cancelled save removes the temporary.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return fail(f.errorString());
    // Written straight to the descriptor: QSaveFile forgets the system's reason of a failed
    // write, and the user is to learn that the disk is full, not that an error is unknown.
    const int fd = f.handle();
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const QString why = n < 0 ? systemError(errno) : QStringLiteral("Nothing could be written");
            f.cancelWriting();
            (void)f.commit();
            return fail(why);
        }
        done += n;
    }
    // QSaveFile itself does not care whether the sync worked; a file that may not be on the disk
    // is no saved file, so the old one stays.
    if (::fsync(fd) != 0) {
        const QString why = systemError(errno);
        f.cancelWriting();
        (void)f.commit();
        return fail(why);
    }
    if (!f.commit()) return fail(f.errorString());
    syncFolderOf(path);
    return true;
}

FileRead readRegularFile(const QString& path, qint64 maxBytes, QByteArray& out, QString* error) {
    out.clear();
    auto fail = [&](FileRead result, const QString& why) {
        if (error) *error = why;
        return result;
    };
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) != 0)
        return errno == ENOENT ? FileRead::Missing : fail(FileRead::Failed, systemError(errno));
    if (!S_ISREG(st.st_mode)) return fail(FileRead::NotRegular, QStringLiteral("Not a regular file"));
    // Non-blocking, in case a FIFO took the file's place since the look above.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return fail(FileRead::Failed, systemError(errno));
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(FileRead::NotRegular, QStringLiteral("Not a regular file"));
    }
    QFile f;
    if (!f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return fail(FileRead::Failed, f.errorString());
    }
    out = f.read(maxBytes);
    if (f.error() != QFileDevice::NoError) return fail(FileRead::Failed, f.errorString());
    return FileRead::Ok;
}

} // namespace orvi
