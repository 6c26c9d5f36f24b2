// One workstation saving a series of examinations to the server: started twice at once by the
// server tests. Arguments: socket-folder port user database workstation count. Every stored
// examination's id goes to standard output, one a line; exit status 0 when all were stored.
#include "archive/sqlarchive.h"
#include "examfixture.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace orvi;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7) {
        QTextStream(stderr) << "usage: saveworker host port user database workstation count\n";
        return 2;
    }
    ArchiveSettings s;
    s.engine = QStringLiteral("postgresql");
    s.host = args[1];
    s.port = args[2].toInt();
    s.user = args[3];
    s.database = args[4];
    ArchiveError error;
    auto archive = SqlArchive::open(s, &error);
    if (!archive) {
        QTextStream(stderr) << error.message << '\n';
        return 1;
    }
    QTextStream out(stdout);
    const int count = args[6].toInt();
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        // Twenty patients shared by both workstations: each is saved by both at once.
        Examination e = test::sampleExamination(QStringLiteral("P-%1").arg(i % 20),
                                                QStringLiteral("Patient %1").arg(i % 20),
                                                i % 2 ? QStringLiteral("OS") : QStringLiteral("OD"));
        e.workstation = args[5];
        if (archive->store(e)) {
            out << e.id << '\n';
        } else {
            ++failed;
            QTextStream(stderr) << archive->lastError().message << '\n';
        }
    }
    out.flush();
    return failed == 0 ? 0 : 1;
}
