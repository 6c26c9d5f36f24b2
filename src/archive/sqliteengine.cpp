#include "archive/sqliteengine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlQuery>

namespace orvi {

namespace {
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOthers = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                             QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                             QFileDevice::WriteOther | QFileDevice::ExeOther;

// SQLite's primary result codes (the low byte of an extended code).
enum SqliteCode {
    Busy = 5,
    Locked = 6,
    ReadOnly = 8,
    IoErr = 10,
    Corrupt = 11,
    Full = 13,
    CantOpen = 14,
    NotADb = 26
};

int primaryCode(const QSqlError& error) {
    return error.nativeErrorCode().toInt() & 0xff;
}

// The file, its write-ahead log and its shared-memory index hold patients' data: the user alone
// may read them, whatever the umask made of them.
void restrictToOwner(const QString& path) {
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        QFile f(path + suffix);
        if (f.exists() && (f.permissions() & kOthers)) f.setPermissions(kOwnerOnly);
    }
}

bool execute(QSqlDatabase& db, const QString& statement, QSqlError* failure) {
    QSqlQuery q(db);
    if (q.exec(statement)) return true;
    *failure = q.lastError();
    return false;
}
} // namespace

QString SqliteEngine::typeName(SqlType type) const {
    switch (type) {
    case SqlType::Bytes:
        return QStringLiteral("BLOB");
    case SqlType::LargeText:
        return QStringLiteral("TEXT");
    case SqlType::Timestamp:
        // ISO 8601 text in UTC, which sorts and compares as time does.
        return QStringLiteral("VARCHAR(30)");
    case SqlType::Real:
        return QStringLiteral("DOUBLE PRECISION");
    case SqlType::BigInt:
        return QStringLiteral("BIGINT");
    }
    return QString();
}

bool SqliteEngine::open(QSqlDatabase& db, const ArchiveSettings& settings, ArchiveError* error) {
    m_path = QFileInfo(settings.path).absoluteFilePath();
    m_busyTimeoutMs = settings.busyTimeoutMs;
    if (!QFileInfo::exists(m_path)) {
        // Created empty with the owner's permissions before SQLite writes anything into it.
        if (!QDir().mkpath(QFileInfo(m_path).absolutePath())) {
            *error = ArchiveError::make(
                ArchiveError::Kind::CannotOpen,
                QStringLiteral("The archive %1 cannot be created: its folder cannot be made.")
                    .arg(QDir::toNativeSeparators(m_path)));
            return false;
        }
        QFile file(m_path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, kOwnerOnly)) {
            *error = ArchiveError::make(ArchiveError::Kind::CannotOpen,
                                        QStringLiteral("The archive %1 cannot be created: %2.")
                                            .arg(QDir::toNativeSeparators(m_path), file.errorString()));
            return false;
        }
    }
    db.setDatabaseName(m_path);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    if (!db.open()) {
        *error = classify(db.lastError(), QStringLiteral("opening"));
        return false;
    }
    QSqlError failure;
    // The first read tells a damaged or foreign file, or one locked past the time-out.
    if (!execute(db, QStringLiteral("SELECT COUNT(*) FROM sqlite_master"), &failure) ||
        !execute(db, QStringLiteral("PRAGMA foreign_keys = ON"), &failure)) {
        *error = classify(failure, QStringLiteral("opening"));
        db.close();
        return false;
    }
    return true;
}

bool SqliteEngine::prepareForWrites(QSqlDatabase& db, ArchiveError* error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !q.next()) {
        *error = classify(q.lastError(), QStringLiteral("switching to write-ahead logging"));
        return false;
    }
    if (q.value(0).toString().toLower() != QLatin1String("wal")) {
        *error =
            ArchiveError::make(ArchiveError::Kind::CannotOpen,
                               QStringLiteral("The archive %1 cannot use write-ahead logging (it reports "
                                              "the journal mode \"%2\").")
                                   .arg(QDir::toNativeSeparators(m_path), q.value(0).toString()));
        return false;
    }
    q.finish();
    // A committed examination survives a power cut, not only a crash of the program.
    QSqlError failure;
    if (!execute(db, QStringLiteral("PRAGMA synchronous = FULL"), &failure)) {
        *error = classify(failure, QStringLiteral("setting synchronous writes"));
        return false;
    }
    restrictToOwner(m_path);
    return true;
}

bool SqliteEngine::beginMigration(QSqlDatabase& db, ArchiveError* error) {
    // IMMEDIATE takes the write lock at once: a second program migrating at the same moment
    // waits (busy time-out) and then finds the schema current.
    return beginWrite(db, error);
}

bool SqliteEngine::beginWrite(QSqlDatabase& db, ArchiveError* error) {
    // Taking the write lock first avoids a reader's upgrade failing at once with "busy" in
    // write-ahead-log mode, which the busy time-out cannot help.
    QSqlError failure;
    if (execute(db, QStringLiteral("BEGIN IMMEDIATE"), &failure)) {
        restrictToOwner(m_path);
        return true;
    }
    *error = classify(failure, QStringLiteral("starting a transaction"));
    return false;
}

bool SqliteEngine::commit(QSqlDatabase& db, ArchiveError* error) {
    QSqlError failure;
    if (execute(db, QStringLiteral("COMMIT"), &failure)) return true;
    *error = classify(failure, QStringLiteral("committing"));
    rollback(db);
    return false;
}

void SqliteEngine::rollback(QSqlDatabase& db) {
    QSqlError ignored;
    execute(db, QStringLiteral("ROLLBACK"), &ignored); // fails harmlessly when none is open
}

bool SqliteEngine::tableExists(QSqlDatabase& db, const QString& table) const {
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(table);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

QVariant SqliteEngine::timestampValue(const QDateTime& time) const {
    if (!time.isValid()) return QVariant(QMetaType(QMetaType::QString));
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
}

QDateTime SqliteEngine::timestampFrom(const QVariant& value) const {
    if (value.isNull()) return QDateTime();
    QDateTime t = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    return t.toUTC();
}

bool SqliteEngine::backupTo(QSqlDatabase& db, const QString& path, ArchiveError* error) {
    // VACUUM INTO reads the archive in one read transaction: a consistent copy while the program
    // goes on writing. It is written beside the target under another name, restricted to the
    // owner and then renamed into place, so a half-made copy never carries the backup's name.
    const QString target = QFileInfo(path).absoluteFilePath();
    const QString partial = target + QStringLiteral(".partial");
    QFile::remove(partial);
    QSqlQuery q(db);
    q.prepare(QStringLiteral("VACUUM INTO ?"));
    q.addBindValue(partial);
    if (!q.exec()) {
        *error =
            classify(q.lastError(), QStringLiteral("copying to %1").arg(QDir::toNativeSeparators(target)));
        QFile::remove(partial);
        return false;
    }
    QFile::setPermissions(partial, kOwnerOnly);
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        *error = ArchiveError::make(
            ArchiveError::Kind::Failed,
            QStringLiteral("The copy could not be named %1.").arg(QDir::toNativeSeparators(target)));
        QFile::remove(partial);
        return false;
    }
    return true;
}

std::optional<QStringList> SqliteEngine::integrityFaults(QSqlDatabase& db, ArchiveError* error) {
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA integrity_check"))) {
        *error = classify(q.lastError(), QStringLiteral("checking its integrity"));
        return std::nullopt;
    }
    QStringList faults;
    while (q.next())
        if (q.value(0).toString() != QLatin1String("ok")) faults << q.value(0).toString();
    return faults;
}

ArchiveError SqliteEngine::classify(const QSqlError& error, const QString& what) const {
    const QString file = QDir::toNativeSeparators(m_path);
    const QString detail =
        error.databaseText().trimmed().isEmpty() ? error.text().trimmed() : error.databaseText().trimmed();
    switch (primaryCode(error)) {
    case Busy:
    case Locked:
        return ArchiveError::make(
            ArchiveError::Kind::Busy,
            QStringLiteral("The archive %1 is locked by another program (%2 waited %3 s); "
                           "nothing was changed.")
                .arg(file, what)
                .arg(m_busyTimeoutMs / 1000.0));
    case Corrupt:
    case NotADb:
        return ArchiveError::make(
            ArchiveError::Kind::Damaged,
            QStringLiteral("The archive %1 is damaged or is not an archive (%2); it was "
                           "left as it is.")
                .arg(file, detail));
    case ReadOnly:
    case CantOpen:
        return ArchiveError::make(
            ArchiveError::Kind::CannotOpen,
            QStringLiteral("The archive %1 cannot be written (%2: %3).").arg(file, what, detail));
    case Full:
    case IoErr:
        return ArchiveError::make(
            ArchiveError::Kind::Failed,
            QStringLiteral("The archive %1 could not be written (%2: %3).").arg(file, what, detail));
    default:
        return ArchiveError::make(
            ArchiveError::Kind::Failed,
            QStringLiteral("The archive %1 failed while %2: %3").arg(file, what, detail));
    }
}

} // namespace orvi
