#include "common/fileio.h"

#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace orvi {

bool atomicWriteFile(const QString& path, const QByteArray& bytes, QString* error,
                     const std::function<bool()>& beforeRename) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    const QString tmp = path + QStringLiteral(".tmp");
    {
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return fail(f.errorString());
        if (f.write(bytes) != bytes.size() || !f.flush()) {
            const QString why = f.errorString();
            f.close();
            QFile::remove(tmp);
            return fail(why);
        }
        ::fsync(f.handle());
        f.close();
    }
    if (beforeRename && !beforeRename())
        return fail(QStringLiteral("Write interrupted"));
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(tmp);
        return fail(QStringLiteral("Permission denied"));
    }
    return true;
}

} // namespace orvi
