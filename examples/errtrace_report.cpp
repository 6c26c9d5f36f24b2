// Turns the program's own error trace (table ErrTrce of OrviTrace.sqlite in the program folder,
// or of the database named on the command line) into an HTML report "ErrTrce.html" beside the
// database and opens it in the desktop's web browser. Prints the page's path.
#include "common/errortrace.h"
#include "common/programfolder.h"
#include "htmlreport/htmlreport.h"
#include "model/uiservices_qt.h"

#include <QApplication>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvi::QtUiServices services;
    // The services are installed first because the footer below reads the current time through
    // orvi::ui().
    orvi::setUi(&services);

    const QStringList args = app.arguments();
    // Only the first argument is used; without one, the default trace name is looked up in the
    // program folder.
    const QString dbFile =
        args.size() > 1 ? args.at(1) : orvi::programFile(QString::fromLatin1(orvi::kErrorTraceDbName));
    if (!QFileInfo(dbFile).isFile()) {
        std::fprintf(stderr, "No error trace at %s\n", qPrintable(dbFile));
        return 1;
    }
    // The result is kept outside the block so the database handle and query are destroyed before
    // removeDatabase releases the named connection.
    bool opened = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("errtrace-report"));
        db.setDatabaseName(dbFile);
        // The trace is opened read-only, so making the report cannot change the rows it shows.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.open()) {
            std::fprintf(stderr, "%s\n", qPrintable(db.lastError().text()));
            return 1;
        }
        QSqlQuery query(db);
        // The seven selected columns must stay in step with the seven headings and seven
        // alignments set below; ordering by nTrce_No lists the entries in trace order.
        if (!query.exec(
                QStringLiteral("SELECT nTrce_No, dtTimeStamp, sErr_No, sErr_Prg, sErr_Sb, nErr_Ln, sErr_Desc "
                               "FROM ErrTrce ORDER BY nTrce_No"))) {
            std::fprintf(stderr, "%s\n", qPrintable(query.lastError().text()));
            return 1;
        }
        orvi::HTMLReport report;
        report.setReportsource(1);
        report.setPageTitle(QStringLiteral("Error trace"));
        report.setReportTitle(QStringLiteral("Error trace"));
        report.setReportSubTitle(QFileInfo(dbFile).absoluteFilePath());
        report.setColumnHeadings(QStringLiteral("No.,Time,Error,Program,Procedure,Line,Description"));
        report.setColumnAlignment(QStringLiteral("right,left,right,left,left,right,left"));
        report.setReportFileName(QStringLiteral("ErrTrce.html"));
        report.setReportPath(QFileInfo(dbFile).absolutePath()); // beside the trace it shows
        report.setFooterString(QStringLiteral("Generated %1")
                                   .arg(orvi::ui().now().toString(QStringLiteral("dd/MM/yyyy HH:mm"))));
        // The path is printed, and the program exits with 0, only when GenerateHTMLReport returns
        // true.
        opened = report.GenerateHTMLReport(query);
        if (opened) std::printf("%s\n", qPrintable(report.reportFile()));
    }
    QSqlDatabase::removeDatabase(QStringLiteral("errtrace-report"));
    return opened ? 0 : 1;
}
