/*
 * Answers the two App Paths queries from freedesktop settings: openKey maps a key path to a list
 * of MIME types, programFor resolves them to an executable, and appPathsKey wraps the result as a
 * two-value key. Resolution first walks the mimeapps.list files from mimeAppsLists for Default
 * Applications, then Added Associations, then scans the desktop entries of applicationDirs for a
 * declared MimeType. Each desktop id goes through desktopEntryFile and programOfEntry, which read
 * the Exec line with readIni and execProgram and check that the program exists. Nothing is cached:
 * every openKey rereads the files. All folders come from the XdgDirs given at construction.
 */
#include "platform/registry_xdg.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTextStream>
#include <vector>

namespace orvi {

namespace {

// Colon-separated folders with empty parts dropped; when none remain the fallback is used, e.g.
// "::" gives the fallback list.
QStringList splitDirs(const QString& value, const QStringList& fallback) {
    QStringList out;
    for (const QString& d : value.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        out << d;
    return out.isEmpty() ? fallback : out;
}

// One group of a desktop-entry style file (mimeapps.list, *.desktop): key -> raw value.
struct IniGroup {
    QString name;
    std::vector<std::pair<QString, QString>> entries;
    // First entry with this exact key, case-sensitive; a missing key and an empty value both give
    // an empty string.
    [[nodiscard]] QString get(const QString& key) const {
        for (const auto& [k, v] : entries)
            if (k == key) return v;
        return QString();
    }
};

// An unreadable file yields no groups. Groups are kept in file order, duplicates included, so
// findGroup sees the first of a name.
std::vector<IniGroup> readIni(const QString& file) {
    std::vector<IniGroup> groups;
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return groups;
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            groups.push_back({line.mid(1, line.size() - 2), {}});
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        // Lines without a key before "=" and pairs that come before any group header are dropped.
        if (eq <= 0 || groups.empty()) continue;
        groups.back().entries.emplace_back(line.left(eq).trimmed(), line.mid(eq + 1).trimmed());
    }
    return groups;
}

const IniGroup* findGroup(const std::vector<IniGroup>& groups, const QString& name) {
    for (const auto& g : groups)
        if (g.name == name) return &g;
    return nullptr;
}

// The program of an Exec line: its first word, with quotes removed; "env NAME=value prog" names
// prog.
QString execProgram(const QString& exec) {
    QStringList words;
    QString cur;
    bool quoted = false, inWord = false;
    for (int i = 0; i < exec.size(); ++i) {
        const QChar c = exec.at(i);
        if (quoted) {
            // Inside quotes a backslash takes the next character literally; outside quotes it is
            // an ordinary character.
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                cur += exec.at(++i);
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cur += c;
            }
        } else if (c == QLatin1Char('"')) {
            // Setting inWord here makes "" count as an empty word.
            quoted = inWord = true;
        } else if (c.isSpace()) {
            if (inWord) words << cur;
            cur.clear();
            inWord = false;
        } else {
            cur += c;
            inWord = true;
        }
    }
    if (inWord) words << cur;
    int i = 0;
    // Example: env LANG=C "/opt/My App/run" %U splits into four words; env and LANG=C are skipped,
    // giving /opt/My App/run.
    if (i < words.size() && words.at(i) == QLatin1String("env")) {
        ++i;
        while (i < words.size() && words.at(i).contains(QLatin1Char('=')))
            ++i;
    }
    // Empty when Exec is empty or holds only env and assignments.
    return i < words.size() ? words.at(i) : QString();
}

// An "App Paths" key: the program at index 0 (the default value), its folder followed by ";" at
// index 1 under the name "Path".
std::unique_ptr<RegistryKey> appPathsKey(const QString& program) {
    // For /usr/bin/firefox this gives the default value "/usr/bin/firefox" and Path "/usr/bin;",
    // each NUL-terminated.
    const QFileInfo info(program);
    return std::make_unique<ValueListKey>(std::vector<RegistryValue>{
        {QString(), registryString(program)},
        {QStringLiteral("Path"), registryString(info.absolutePath() + QLatin1Char(';'))}});
}

} // namespace

XdgDirs XdgDirs::fromEnvironment() {
    XdgDirs d;
    const QString home = QDir::homePath();
    d.configHome = qEnvironmentVariable("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    d.configDirs = splitDirs(qEnvironmentVariable("XDG_CONFIG_DIRS"), {QStringLiteral("/etc/xdg")});
    d.dataHome = qEnvironmentVariable("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    d.dataDirs = splitDirs(qEnvironmentVariable("XDG_DATA_DIRS"),
                           {QStringLiteral("/usr/local/share"), QStringLiteral("/usr/share")});
    // A value such as "ubuntu:GNOME" gives ubuntu and gnome, which name the desktop-specific
    // mimeapps.list files.
    for (const QString& desk :
         qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts))
        d.currentDesktops << desk.toLower();
    d.path = splitDirs(qEnvironmentVariable("PATH"),
                       {QStringLiteral("/usr/local/bin"), QStringLiteral("/usr/bin")});
    return d;
}

XdgAppRegistry::XdgAppRegistry(XdgDirs dirs) : m_dirs(std::move(dirs)) {}

QStringList XdgAppRegistry::browserTypes() {
    return {QStringLiteral("x-scheme-handler/http"), QStringLiteral("text/html")};
}

QStringList XdgAppRegistry::spreadsheetTypes() {
    return {QStringLiteral("application/vnd.ms-excel"),
            QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"),
            QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")};
}

std::unique_ptr<RegistryKey> XdgAppRegistry::openKey(RegistryRoot root, const QString& path) const {
    // Only LocalMachine holds App Paths keys, so CurrentUser never opens.
    if (root != RegistryRoot::LocalMachine) return nullptr;
    QString program;
    // Paths compare without case; any other path leaves program empty.
    if (path.compare(QLatin1String(kAppPathsBrowserKey), Qt::CaseInsensitive) == 0)
        program = programFor(browserTypes());
    else if (path.compare(QLatin1String(kAppPathsSpreadsheetKey), Qt::CaseInsensitive) == 0)
        program = programFor(spreadsheetTypes());
    if (program.isEmpty()) return nullptr; // as a registry without that program installed
    return appPathsKey(program);
}

// The lists in the order the desktop consults them: user settings before system ones, and a
// desktop's own list before the common one.
QStringList XdgAppRegistry::mimeAppsLists() const {
    QStringList out;
    // Within each folder the lists of the current desktops, in their environment order, come
    // before the common mimeapps.list.
    auto addDir = [&](const QString& dir) {
        if (dir.isEmpty()) return;
        for (const QString& desk : m_dirs.currentDesktops)
            out << dir + QLatin1Char('/') + desk + QStringLiteral("-mimeapps.list");
        out << dir + QStringLiteral("/mimeapps.list");
    };
    addDir(m_dirs.configHome);
    for (const QString& d : m_dirs.configDirs)
        addDir(d);
    // For dataHome and dataDirs the lists sit in their applications subfolders.
    addDir(m_dirs.dataHome + QStringLiteral("/applications"));
    for (const QString& d : m_dirs.dataDirs)
        addDir(d + QStringLiteral("/applications"));
    return out;
}

QStringList XdgAppRegistry::applicationDirs() const {
    QStringList out;
    // Folder order decides which of two entries with the same id is used: dataHome first, then
    // dataDirs in order.
    if (!m_dirs.dataHome.isEmpty()) out << m_dirs.dataHome + QStringLiteral("/applications");
    for (const QString& d : m_dirs.dataDirs)
        out << d + QStringLiteral("/applications");
    return out;
}

QString XdgAppRegistry::desktopEntryFile(const QString& desktopId) const {
    // Only ids naming a file directly inside an applications folder resolve; the first folder
    // holding it wins.
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/'))) return QString();
    for (const QString& dir : applicationDirs()) {
        const QString file = dir + QLatin1Char('/') + desktopId;
        if (QFileInfo(file).isFile()) return file;
    }
    return QString();
}

QString XdgAppRegistry::programOfEntry(const QString& desktopId) const {
    const QString file = desktopEntryFile(desktopId);
    if (file.isEmpty()) return QString();
    const auto groups = readIni(file);
    const IniGroup* entry = findGroup(groups, QStringLiteral("Desktop Entry"));
    // An entry without a Desktop Entry group or marked Hidden=true offers no program.
    if (!entry || entry->get(QStringLiteral("Hidden")) == QLatin1String("true")) return QString();
    const QString program = execProgram(entry->get(QStringLiteral("Exec")));
    if (program.isEmpty()) return QString();
    // An absolute program must be an executable regular file; a bare name is looked up in the
    // XdgDirs path folders, giving its full path or empty.
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    return QStandardPaths::findExecutable(program, m_dirs.path);
}

// The group loop is outermost, so a default for any of the types beats an added association for
// the first type; within a group the first type is looked up in every list before the next type.
QString XdgAppRegistry::programFor(const QStringList& mimeTypes) const {
    // 1. The user's or the system's chosen default, then the associations added to it.
    for (const QString& group :
         {QStringLiteral("Default Applications"), QStringLiteral("Added Associations")}) {
        for (const QString& mime : mimeTypes) {
            // The lists are reread for every type and group; unreadable or missing lists just
            // yield no groups.
            for (const QString& list : mimeAppsLists()) {
                const auto groups = readIni(list);
                const IniGroup* g = findGroup(groups, group);
                if (!g) continue;
                // A value may name several ids separated by ";"; the first that resolves to a
                // program wins.
                for (const QString& id : g->get(mime).split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
                    const QString program = programOfEntry(id.trimmed());
                    if (!program.isEmpty()) return program;
                }
            }
        }
    }
    // 2. Any installed application that declares the type, in the desktop's folder order.
    for (const QString& mime : mimeTypes) {
        for (const QString& dir : applicationDirs()) {
            // Entries are taken in name order within each folder.
            QStringList entries = QDir(dir).entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
            for (const QString& id : entries) {
                if (desktopEntryFile(id) != dir + QLatin1Char('/') + id)
                    continue; // hidden by an entry of the same name in an earlier folder
                const auto groups = readIni(dir + QLatin1Char('/') + id);
                const IniGroup* entry = findGroup(groups, QStringLiteral("Desktop Entry"));
                if (!entry) continue;
                const QStringList types =
                    entry->get(QStringLiteral("MimeType")).split(QLatin1Char(';'), Qt::SkipEmptyParts);
                // MimeType must list the type exactly, with its case.
                if (!types.contains(mime)) continue;
                const QString program = programOfEntry(id);
                if (!program.isEmpty()) return program;
            }
        }
    }
    return QString();
}

// Reads its folders from the environment at creation.
std::unique_ptr<Registry> createPlatformRegistry() {
    return std::make_unique<XdgAppRegistry>();
}

} // namespace orvi
