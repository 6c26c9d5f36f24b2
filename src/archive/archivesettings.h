#pragma once
// Where the archive lives: its own small settings file "Archive.ini" in the program folder, never
// the settings record. Keys (section [archive]): engine (default "sqlite"), path (the SQLite
// file; default "Orvi.sqlite" in the program folder, a relative path is taken from there), and
// for a server engine host, port, database, user, sslmode, statement_timeout_ms. No password is ever read or
// written here: a server engine takes it from its client library's own password file or environment.
#include <QString>

namespace orvi {

inline constexpr const char* kArchiveSettingsFile = "Archive.ini";
inline constexpr const char* kArchiveDefaultFile = "Orvi.sqlite";
inline constexpr const char* kOutboxFile = "Outbox.sqlite";

struct ArchiveSettings {
    QString engine = QStringLiteral("sqlite");
    QString path; // SQLite: absolute path of the database file
    QString host;
    int port = 0;
    QString database;
    QString user;
    QString sslmode;
    // A server engine's outbox: the SQLite file in the program folder that keeps examinations
    // while the server is away ("Outbox.sqlite").
    QString outboxPath;
    // How long a write waits for another program holding the file before it gives up.
    int busyTimeoutMs = 5000;
    // A server engine: how long one statement may take before the server cancels it, so a server
    // that hangs (a lock held elsewhere, an overloaded machine) cannot hold up the program; a save
    // that is cancelled stays in the outbox and is sent later.
    int statementTimeoutMs = 5000;

    // Reads iniPath (missing file or keys: the defaults); a relative or empty path is resolved
    // against folder.
    [[nodiscard]] static ArchiveSettings load(const QString& iniPath, const QString& folder);
    // The settings of the program folder: folder/Archive.ini.
    [[nodiscard]] static ArchiveSettings forProgramFolder(const QString& folder);
    // An SQLite archive in file path (tests, the outbox, the archive tool).
    [[nodiscard]] static ArchiveSettings sqliteFile(const QString& path);
};

} // namespace orvi
