#pragma once
// The archive's schema as an ordered list of forward migrations. Opening an archive runs, in one
// transaction under the engine's migration lock, every migration above the version the archive
// records in its table schema_version, and records each one. An archive of a higher version than
// the last migration here was written by a newer program: it is refused and nothing is written.
//
// Adding a migration (a new table, a new column):
//   1. Append a Migration to the list in schema.cpp with the next version number. Never change
//      or reorder one that has been released: archives in clinics have already run it.
//   2. Write its statements in portable SQL; column types that differ between engines are
//      written {BYTES}, {TEXT}, {TIMESTAMP}, {REAL}, {BIGINT} (engine.h). Use standard types
//      otherwise (VARCHAR(n), INTEGER), and ALTER TABLE ... ADD COLUMN for new columns.
//   3. A step that needs more than statements (moving data) goes in code, which runs after the
//      statements within the same transaction.
//   4. The migration tests open an archive made at every earlier version and check it reaches
//      the last one; add a check of the new table or column there.
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <vector>

namespace orvi {

class Engine;

struct Migration {
    int version;             // 1, 2, 3, ... without gaps
    const char* description; // what it adds, for the version table and the archive tool
    std::vector<const char*> statements;
    // Optional further work in the same transaction; false (with error set) undoes the migration.
    std::function<bool(QSqlDatabase& db, const Engine& engine, QString* error)> code;
};

[[nodiscard]] const std::vector<Migration>& migrations();
[[nodiscard]] int latestSchemaVersion();

} // namespace orvi
