// orvi-archive: the examination archive from the command line, for technicians. It opens the
// archive the program folder's Archive.ini names (or an SQLite file given with --file) through
// the same library the program uses.
#include "archive/examinationjson.h"
#include "archive/outbox.h"
#include "archive/schema.h"
#include "archive/sqlarchive.h"
#include "common/programfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTextStream>

#include <cstdio>

namespace {

using namespace orvi;

// usage() returns kExitUsage and fault() returns kExitFault, so every command handler can hand
// back either call's result directly as its own exit status.
constexpr int kExitOk = 0;
constexpr int kExitFault = 1;
constexpr int kExitUsage = 2;

const char* const kHelp =
    "Usage: orvi-archive [--folder DIR | --file FILE] COMMAND [options]\n"
    "\n"
    "The archive is the one Archive.ini in the program folder names (the folder of an installed\n"
    "program is the user's data folder), or the one in DIR, or the SQLite file FILE.\n"
    "\n"
    "Commands:\n"
    "  list [--limit N] [--json]          the examinations, newest first (latest version each)\n"
    "  find [--name PART] [--id ID] [--from DATE] [--to DATE] [--limit N] [--json]\n"
    "                                     by any part of the name (case and accents ignored),\n"
    "                                     patient ID, and dates YYYY-MM-DD (both inclusive)\n"
    "  show EXAM-ID [--version N] [--json]   one examination whole (readings, results, report)\n"
    "  export [--since DATE] [--patient ID] [--output FILE]\n"
    "                                     every version of the chosen examinations as JSON lines\n"
    "                                     (standard output without --output)\n"
    "  import FILE                        stores the examinations of such a file; a version\n"
    "                                     already there (same version id) is left as it is\n"
    "  backup FILE                        SQLite: a consistent copy, also while the program runs;\n"
    "                                     a server is backed up with the server's own tools\n"
    "  check                              SQLite's integrity check, the schema version, and the\n"
    "                                     examinations waiting in this workstation's outbox\n"
    "  migrate                            brings the archive to this program's schema\n"
    "\n"
    "Only import and migrate change the archive; the other commands read it as it is.\n"
    "Exit status: 0 success, 1 a fault found (or the archive cannot be used), 2 wrong arguments.\n";

// folder and file come only from the global options before the command. options holds each value
// option under its dashed name, as in "--limit". positional holds every argument after the command
// that does not start with "--". json is the one flag any command takes.
struct Args {
    QString folder, file, command;
    QStringList positional;
    QMap<QString, QString> options;
    bool json = false;
};

// Both streams are function-local statics, so they are built on first use and shared by every
// caller; main flushes out() before it returns.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

int usage(const QString& message) {
    err() << "orvi-archive: " << message << "\n(orvi-archive --help shows the usage)\n";
    return kExitUsage;
}
int fault(const QString& message) {
    err() << "orvi-archive: " << message << '\n';
    return kExitFault;
}

// Options each command takes, with a value (true) or without.
const QMap<QString, QMap<QString, bool>>& commandOptions() {
    // This map is both the list of known commands, since parse refuses any other, and the options
    // each command allows. True means the next argument is consumed as the option's value.
    static const QMap<QString, QMap<QString, bool>> options = {
        {"list", {{"--limit", true}, {"--json", false}}},
        {"find",
         {{"--name", true},
          {"--id", true},
          {"--from", true},
          {"--to", true},
          {"--limit", true},
          {"--json", false}}},
        {"show", {{"--version", true}, {"--json", false}}},
        {"export", {{"--since", true}, {"--patient", true}, {"--output", true}}},
        {"import", {}},
        {"backup", {}},
        {"check", {}},
        {"migrate", {}},
    };
    return options;
}
// The exact number of non-option arguments a command needs: show, import and backup need one, and
// every other command needs none.
int positionalCount(const QString& command) {
    if (command == QLatin1String("show") || command == QLatin1String("import") ||
        command == QLatin1String("backup"))
        return 1;
    return 0;
}

// Parsing runs in two phases. Before the command only --help, -h, --folder and --file are read,
// and the first other argument becomes the command. After it only that command's options are
// allowed, so a --help placed after the command is refused as an option the command does not take.
// Both help and errors return nullopt, with *status set to 0 or 2. For example, "--file a.db show
// X --json" gives file a.db, command show, positional [X] and json true.
std::optional<Args> parse(const QStringList& argv, int* status) {
    Args a;
    int i = 1;
    for (; i < argv.size(); ++i) {
        const QString& s = argv[i];
        if (s == QLatin1String("--help") || s == QLatin1String("-h")) {
            out() << kHelp;
            *status = kExitOk;
            return std::nullopt;
        }
        if ((s == QLatin1String("--folder") || s == QLatin1String("--file"))) {
            if (i + 1 >= argv.size()) {
                *status = usage(QStringLiteral("%1 needs a value").arg(s));
                return std::nullopt;
            }
            (s == QLatin1String("--folder") ? a.folder : a.file) = argv[++i];
            continue;
        }
        // The first argument that is not a global option ends this phase and is taken as the
        // command.
        break;
    }
    if (!a.folder.isEmpty() && !a.file.isEmpty()) {
        *status = usage(QStringLiteral("--folder and --file name two archives; give one"));
        return std::nullopt;
    }
    if (i >= argv.size()) {
        *status = usage(QStringLiteral("no command given"));
        return std::nullopt;
    }
    a.command = argv[i++];
    if (!commandOptions().contains(a.command)) {
        *status = usage(QStringLiteral("unknown command \"%1\"").arg(a.command));
        return std::nullopt;
    }
    const auto& allowed = commandOptions()[a.command];
    for (; i < argv.size(); ++i) {
        const QString& s = argv[i];
        if (s.startsWith(QLatin1String("--"))) {
            if (!allowed.contains(s)) {
                *status = usage(QStringLiteral("%1 does not take %2").arg(a.command, s));
                return std::nullopt;
            }
            // In the table only --json takes no value, so a flag only ever sets json.
            if (!allowed[s]) {
                a.json = a.json || s == QLatin1String("--json");
                continue;
            }
            if (i + 1 >= argv.size()) {
                *status = usage(QStringLiteral("%1 needs a value").arg(s));
                return std::nullopt;
            }
            // QMap::insert replaces an existing key, so a repeated option such as --limit keeps
            // its last value.
            a.options.insert(s, argv[++i]);
        } else {
            a.positional << s;
        }
    }
    // The count must match exactly. A command that takes none reports the first stray argument,
    // and one that takes one reports both too few and too many as "needs one argument".
    if (a.positional.size() != positionalCount(a.command)) {
        *status =
            usage(positionalCount(a.command) == 0
                      ? QStringLiteral("%1 takes no argument \"%2\"").arg(a.command, a.positional.value(0))
                      : QStringLiteral("%1 needs one argument").arg(a.command));
        return std::nullopt;
    }
    return a;
}

// When the option is absent, true is returned and *date is left as the caller set it. When the
// option is given, an invalid date sets the usage status and returns false.
bool dateOption(const Args& a, const QString& name, QDate* date, int* status) {
    if (!a.options.contains(name)) return true;
    *date = QDate::fromString(a.options[name], Qt::ISODate);
    if (date->isValid()) return true;
    *status = usage(QStringLiteral("%1 \"%2\" is not a date YYYY-MM-DD").arg(name, a.options[name]));
    return false;
}
// Zero, negative numbers and text are all refused, so "--limit 0" is a usage error. An absent
// option leaves *value untouched; show relies on this to keep version 0.
bool intOption(const Args& a, const QString& name, int* value, int* status) {
    if (!a.options.contains(name)) return true;
    bool ok = false;
    *value = a.options[name].toInt(&ok);
    if (ok && *value > 0) return true;
    *status = usage(QStringLiteral("%1 \"%2\" is not a positive number").arg(name, a.options[name]));
    return false;
}

// A relative --folder is made absolute against the current directory. The application name is set
// before writableLocation because AppDataLocation is derived from it.
QString programFolderOf(const Args& a) {
    if (!a.folder.isEmpty()) return QFileInfo(a.folder).absoluteFilePath();
    // The program's own choice: beside the executable, or the user's data folder when installed.
    QCoreApplication::setApplicationName(QStringLiteral("Orvi"));
    return chooseProgramFolder(QCoreApplication::applicationDirPath(),
                               QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .folder;
}

// --file takes precedence and bypasses Archive.ini altogether; parse has already refused a command
// line that gives both --file and --folder.
ArchiveSettings settingsOf(const Args& a) {
    if (!a.file.isEmpty()) return ArchiveSettings::sqliteFile(QFileInfo(a.file).absoluteFilePath());
    return ArchiveSettings::forProgramFolder(programFolderOf(a));
}

// A negative field width in QString::arg pads the value on the right to that width. Longer values
// are not cut, so one long name shifts the columns after it. The two-argument arg on the last line
// fills %9 with the id and %10 with the waiting marker, which is empty for a summary that is not
// waiting.
void printTable(const std::vector<ExaminationSummary>& rows) {
    out() << QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9\n")
                 .arg(QStringLiteral("Date"), -16)
                 .arg(QStringLiteral("Patient ID"), -12)
                 .arg(QStringLiteral("Name"), -24)
                 .arg(QStringLiteral("Eye"), -3)
                 .arg(QStringLiteral("AL AVG"), -7)
                 .arg(QStringLiteral("Mean K"), -7)
                 .arg(QStringLiteral("PC IOL"), -7)
                 .arg(QStringLiteral("Formula"), -12)
                 .arg(QStringLiteral("Examination"));
    for (const ExaminationSummary& s : rows)
        out() << QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9%10\n")
                     .arg(s.takenAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")), -16)
                     .arg(s.patientId, -12)
                     .arg(s.patientName, -24)
                     .arg(s.eye, -3)
                     .arg(s.alAverage, -7)
                     .arg(s.meanK, -7)
                     .arg(s.pcPower, -7)
                     .arg(s.formula, -12)
                     .arg(s.id, s.waiting ? QStringLiteral(" (waiting)") : QString());
}

// list and find share this path. list allows only --limit and --json, so for list the name, ID and
// date parts of the query stay empty. The || chain stops at the first bad option, which has
// already set status to the usage code.
int listOrFind(Archive& archive, const Args& a) {
    int status = kExitOk;
    ArchiveQuery query;
    query.namePart = a.options.value(QStringLiteral("--name"));
    query.patientId = a.options.value(QStringLiteral("--id"));
    if (!dateOption(a, QStringLiteral("--from"), &query.from, &status) ||
        !dateOption(a, QStringLiteral("--to"), &query.to, &status) ||
        !intOption(a, QStringLiteral("--limit"), &query.limit, &status))
        return status;
    const auto rows = archive.find(query);
    // find returns no value on failure, and the reason is then in lastError().
    if (!rows) return fault(archive.lastError().message);
    if (a.json) {
        QJsonArray list;
        for (const ExaminationSummary& s : *rows)
            list.append(summaryToJson(s));
        out() << QJsonDocument(list).toJson(QJsonDocument::Indented);
    } else {
        printTable(*rows);
    }
    return kExitOk;
}

// version stays 0 unless --version is given.
int show(Archive& archive, const Args& a) {
    int status = kExitOk;
    int version = 0;
    if (!intOption(a, QStringLiteral("--version"), &version, &status)) return status;
    const auto exam = archive.load(a.positional[0], version);
    if (!exam) {
        // An unknown examination or version is reported as a wrong argument (status 2); any other
        // load failure is a fault (status 1).
        return archive.lastError().kind == ArchiveError::Kind::NotFound ? usage(archive.lastError().message)
                                                                        : fault(archive.lastError().message);
    }
    if (a.json) {
        out() << QJsonDocument(examinationToJson(*exam)).toJson(QJsonDocument::Indented);
        return kExitOk;
    }
    const Examination& e = *exam;
    out() << "Examination " << e.id << " version " << e.version << " (" << e.reportKind << ")\n"
          << "Taken " << e.takenAt.toLocalTime().toString(Qt::ISODate) << " on " << e.workstation << " by "
          << e.operatorName << "\n"
          << "Patient " << e.patient.patientId << "  " << e.patient.name << "  " << e.patient.age << "  "
          << e.patient.sex << "\n"
          << "Eye " << e.eye << "  " << e.eyeType << "  " << e.modeAuto << ", " << e.modeProbe << "\n"
          << "K1 " << e.k1 << ' ' << e.k1Unit << "  K2 " << e.k2 << ' ' << e.k2Unit << "  mean K " << e.meanK
          << " D\n"
          << "Formula " << e.formula << "  AL " << e.axialLength << "  desired refraction "
          << e.desiredRefraction << "\n";
    // Index 0 of lens is the PC-IOL and index 1 the AC-IOL.
    for (size_t side = 0; side < 2; ++side)
        out() << (side == 0 ? "PC-IOL" : "AC-IOL") << ": A " << e.lens[side].aConst << "  power "
              << e.lens[side].power << "\n";
    out() << "Readings (ACD LT VIT AL):\n";
    // Numbering is 1-based and follows the slot, so when empty readings are skipped, the gaps in
    // the numbers show which slots were empty.
    for (size_t r = 0; r < e.readings.size(); ++r)
        if (!e.readings[r].isEmpty())
            out() << "  " << (r + 1) << ": " << e.readings[r].acd << ' ' << e.readings[r].lt << ' '
                  << e.readings[r].vit << ' ' << e.readings[r].al
                  << (e.readings[r].trace.isEmpty() ? "" : "  (trace)") << "\n";
    // The four entries of average and deviation are printed in the order of the readings header:
    // ACD, LT, VIT, AL.
    out() << "  AVG: " << e.average[0] << ' ' << e.average[1] << ' ' << e.average[2] << ' ' << e.average[3]
          << "\n"
          << "  SD:  " << e.deviation[0] << ' ' << e.deviation[1] << ' ' << e.deviation[2] << ' '
          << e.deviation[3] << "\n";
    if (!e.checksLine.isEmpty()) out() << e.checksLine << "\n";
    return kExitOk;
}

// Only --since and --patient narrow the export. The limit is raised to the int maximum so find
// does not cut the list.
int exportJson(Archive& archive, const Args& a) {
    int status = kExitOk;
    ArchiveQuery query;
    query.patientId = a.options.value(QStringLiteral("--patient"));
    if (!dateOption(a, QStringLiteral("--since"), &query.from, &status)) return status;
    query.limit = std::numeric_limits<int>::max();
    const auto rows = archive.find(query);
    if (!rows) return fault(archive.lastError().message);
    QByteArray lines;
    // Oldest first, every version in its order: an import rebuilds the same history.
    for (auto it = rows->rbegin(); it != rows->rend(); ++it) {
        // Each summary carries the examination's latest version, so versions 1 through that number
        // are loaded. A load that fails for any one of them aborts the whole export with a fault,
        // and nothing is written.
        for (int v = 1; v <= it->version; ++v) {
            const auto exam = archive.load(it->id, v);
            if (!exam) return fault(archive.lastError().message);
            lines += QJsonDocument(examinationToJson(*exam)).toJson(QJsonDocument::Compact) + '\n';
        }
    }
    const QString target = a.options.value(QStringLiteral("--output"));
    if (target.isEmpty()) {
        // Text still queued in the QTextStream is flushed first so it cannot land after the raw
        // bytes written next.
        out().flush();
        std::fwrite(lines.constData(), 1, size_t(lines.size()), stdout);
        return kExitOk;
    }
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // export leaves any earlier file at that path as it was.
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size() || !file.commit())
        return fault(QStringLiteral("%1 cannot be written: %2").arg(target, file.errorString()));
    // Compact JSON holds no raw newline, because newlines inside strings are escaped, so the
    // number of '\n' equals the number of versions written.
    err() << "exported " << lines.count('\n') << " versions to " << target << '\n';
    return kExitOk;
}

// A file that cannot be opened counts as a wrong argument (status 2). After that each line is
// handled on its own: a bad line or a failed store is reported with its file name and line number,
// counted, and skipped, and the import goes on. Any such line makes the exit status 1.
int importJson(Archive& archive, const Args& a) {
    QFile file(a.positional[0]);
    if (!file.open(QIODevice::ReadOnly))
        return usage(QStringLiteral("%1 cannot be read: %2").arg(a.positional[0], file.errorString()));
    int lineNo = 0, stored = 0, faults = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNo;
        // Blank lines still advance lineNo, so the reported numbers match the file's lines.
        if (line.isEmpty()) continue;
        QJsonParseError parseError;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &parseError);
        QString why;
        std::optional<Examination> exam;
        // When the JSON parses to something other than an object, such as an array, that is also
        // refused here with the parser's message.
        if (!doc.isObject())
            why = parseError.errorString();
        else
            exam = examinationFromJson(doc.object(), &why);
        // A version without its id is refused because, as the help says, the version id is what
        // lets a repeated import leave a stored version as it is.
        if (exam && QUuid(exam->versionId).isNull())
            why = QStringLiteral("\"versionId\" is missing: the line could not be imported twice harmlessly");
        // The line is skipped both when no examination came back and when examinationFromJson
        // returned one but also gave a reason.
        if (!exam || !why.isEmpty()) {
            err() << a.positional[0] << ':' << lineNo << ": " << why << " (line skipped)\n";
            ++faults;
            continue;
        }
        if (!archive.store(*exam)) {
            err() << a.positional[0] << ':' << lineNo << ": " << archive.lastError().message << '\n';
            ++faults;
            continue;
        }
        ++stored;
    }
    err() << "imported " << stored << " versions (already there: kept as they were)"
          << (faults ? QStringLiteral(", %1 lines not imported").arg(faults) : QString()) << '\n';
    return faults ? kExitFault : kExitOk;
}

int backup(SqlArchive& archive, const Args& a) {
    ArchiveError error;
    // The copy is made by the archive's engine from the open database connection.
    if (!archive.engine().backupTo(archive.database(), a.positional[0], &error)) return fault(error.message);
    err() << "backed up " << archive.describe() << " to " << a.positional[0] << '\n';
    return kExitOk;
}

// Any problem found makes the status 1, but the remaining checks still run and print. Failing to
// run a check at all returns a fault at once.
int check(SqlArchive& archive, const ArchiveSettings& settings) {
    int status = kExitOk;
    ArchiveError error;
    const auto faults = archive.engine().integrityFaults(archive.database(), &error);
    if (error.isError()) return fault(error.message);
    // No list without an error means the engine leaves integrity to the server. An empty list
    // means SQLite found nothing.
    if (!faults) {
        out() << "integrity: checked by the server itself\n";
    } else if (faults->isEmpty()) {
        out() << "integrity: ok\n";
    } else {
        out() << "integrity: " << faults->size() << " faults\n";
        for (const QString& f : *faults)
            out() << "  " << f << '\n';
        status = kExitFault;
    }
    out() << "schema version: " << archive.schemaVersion() << " (this program's: " << latestSchemaVersion()
          << ")\n";
    if (archive.schemaVersion() < latestSchemaVersion()) {
        out() << "  older than this program's: run orvi-archive migrate\n";
        status = kExitFault;
    }
    // The outbox is only looked at for a non-SQLite engine that has an outbox path. A missing
    // outbox file counts as zero waiting, and no outbox is opened for it.
    if (settings.engine != QLatin1String("sqlite") && !settings.outboxPath.isEmpty()) {
        int waiting = 0;
        if (QFileInfo::exists(settings.outboxPath)) {
            auto box = SqlArchive::open(ArchiveSettings::sqliteFile(settings.outboxPath), &error, 0);
            if (!box) return fault(error.message);
            // The queue is ensured before waiting() reads it.
            if (!outbox::ensureQueue(*box, &error)) return fault(error.message);
            const auto ids = outbox::waiting(*box, &error);
            if (!ids) return fault(error.message);
            waiting = int(ids->size());
        }
        out() << "waiting in this workstation's outbox: " << waiting << '\n';
    }
    return status;
}

int run(const Args& a) {
    const ArchiveSettings settings = settingsOf(a);
    // Only import and migrate may go on without an existing SQLite file, so a read command never
    // opens a path that does not exist.
    if (settings.engine == QLatin1String("sqlite") && a.command != QLatin1String("import") &&
        a.command != QLatin1String("migrate") && !QFileInfo::exists(settings.path))
        return fault(QStringLiteral("there is no archive %1").arg(QDir::toNativeSeparators(settings.path)));
    // Only import and migrate bring the schema up to date; the others read the archive as it is.
    const bool writes = a.command == QLatin1String("import") || a.command == QLatin1String("migrate");
    ArchiveError error;
    // For import and migrate, the archive is opened once with the same 0 the read commands pass,
    // only to read its schema version before the real open; a failed peek gives -1. Any error from
    // the peek is overwritten by the open that follows.
    const int before = [&] {
        if (!writes) return -1;
        auto peek = SqlArchive::open(settings, &error, 0);
        return peek ? peek->schemaVersion() : -1;
    }();
    // -1 for import and migrate, 0 for every other command: per the comment above, only the first
    // brings the schema up to date, so migrate's work is done inside this open.
    auto archive = SqlArchive::open(settings, &error, writes ? -1 : 0);
    if (!archive) return fault(error.message);
    if (a.command == QLatin1String("list") || a.command == QLatin1String("find"))
        return listOrFind(*archive, a);
    if (a.command == QLatin1String("show")) return show(*archive, a);
    if (a.command == QLatin1String("export")) return exportJson(*archive, a);
    if (a.command == QLatin1String("import")) return importJson(*archive, a);
    if (a.command == QLatin1String("backup")) return backup(*archive, a);
    if (a.command == QLatin1String("check")) return check(*archive, settings);
    // migrate
    out() << archive->describe() << ": schema version " << (before < 0 ? 0 : before) << " -> "
          << archive->schemaVersion() << '\n';
    return kExitOk;
}

} // namespace

// The QCoreApplication must exist before parse reads app.arguments() and before programFolderOf
// asks for applicationDirPath.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = kExitOk;
    const auto args = parse(app.arguments(), &status);
    // A nullopt from parse covers both --help (status 0) and a usage error (status 2).
    if (!args) return status;
    const int result = run(*args);
    out().flush();
    return result;
}
