/*
 * Builds ArchiveSettings from the [archive] section of an INI file, or from a bare SQLite path.
 * forProgramFolder is just load on folder/Archive.ini. Any key left out keeps the struct's
 * default, and both file paths come out absolute against folder.
 */
#include "archive/archivesettings.h"

#include <QDir>
#include <QSettings>

namespace orvi {

ArchiveSettings ArchiveSettings::load(const QString& iniPath, const QString& folder) {
    ArchiveSettings s;
    QSettings ini(iniPath, QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("archive"));
    // Trimmed and lower-cased, so "PostgreSQL " in the file still finds the "postgresql" registry
    // key. A key that is present but blank falls back to sqlite on the next line.
    s.engine = ini.value(QStringLiteral("engine"), s.engine).toString().trimmed().toLower();
    if (s.engine.isEmpty()) s.engine = QStringLiteral("sqlite");
    const QString path = ini.value(QStringLiteral("path")).toString().trimmed();
    // absoluteFilePath keeps an absolute path as given and joins a relative one to folder, so
    // "data/x.sqlite" becomes folder/data/x.sqlite.
    s.path = QDir(folder).absoluteFilePath(path.isEmpty() ? QString::fromLatin1(kArchiveDefaultFile) : path);
    s.host = ini.value(QStringLiteral("host")).toString().trimmed();
    s.port = ini.value(QStringLiteral("port"), 0).toInt();
    s.database = ini.value(QStringLiteral("database")).toString().trimmed();
    s.user = ini.value(QStringLiteral("user")).toString().trimmed();
    s.sslmode = ini.value(QStringLiteral("sslmode")).toString().trimmed();
    // The outbox is never read from the file: it is always Outbox.sqlite in folder.
    s.outboxPath = QDir(folder).absoluteFilePath(QString::fromLatin1(kOutboxFile));
    s.busyTimeoutMs = ini.value(QStringLiteral("busy_timeout_ms"), s.busyTimeoutMs).toInt();
    s.statementTimeoutMs = ini.value(QStringLiteral("statement_timeout_ms"), s.statementTimeoutMs).toInt();
    return s;
}

ArchiveSettings ArchiveSettings::forProgramFolder(const QString& folder) {
    return load(QDir(folder).filePath(QString::fromLatin1(kArchiveSettingsFile)), folder);
}

ArchiveSettings ArchiveSettings::sqliteFile(const QString& path) {
    ArchiveSettings s;
    s.path = path;
    return s;
}

} // namespace orvi
