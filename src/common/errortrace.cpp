/*
 * Appends one fault row to table ErrTrce through a named SQLite connection that is registered once
 * and removed at the end of each call. The table is created when absent, and each row is numbered
 * one past the current highest number. After the database opens, each failing step goes to
 * reportError and the next step still runs.
 */
#include "common/errortrace.h"

#include "common/errorreport.h"
#include "common/programfolder.h"
#include "common/uiservices.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace orvi {

int& currentUserId() {
    static int id = 0;
    return id;
}

namespace {
const char* kOwner = "GenModule";
const char* kProc = "mdoErrorTrack";
const QString kConnection = QStringLiteral("orvi_errtrce");

void fail(const QString& what) { reportError(what, QString::fromLatin1(kOwner), QString::fromLatin1(kProc)); }
} // namespace

void mdoErrorTrack(const QString& errNo, const QString& program, const QString& procedure, int line,
                   const QString& description) {
    {
        // A connection left registered is reused without opening it here; the open check below
        // opens it.
        QSqlDatabase db = QSqlDatabase::contains(kConnection) ? QSqlDatabase::database(kConnection, false)
                                                              : QSqlDatabase::addDatabase("QSQLITE", kConnection);
        db.setDatabaseName(programFile(QString::fromLatin1(kErrorTraceDbName)));
        if (!db.isOpen() && !db.open()) {
            fail(db.lastError().text());
            return; // without a connection every later step would fail the same way
        }
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS ErrTrce (nTrce_No INTEGER, nUser_Id INTEGER, "
                                   "dtTimeStamp TEXT, sErr_No TEXT, sErr_Prg TEXT, sErr_Sb TEXT, "
                                   "nErr_Ln INTEGER, sErr_Desc TEXT)")))
            fail(q.lastError().text());

        // On an empty table Max gives NULL, so the first row gets 1; a highest number of 7 gives
        // 8.
        qlonglong next = 1;
        if (q.exec(QStringLiteral("Select Max(nTrce_No) From ErrTrce")) && q.next() && !q.value(0).isNull())
            next = q.value(0).toLongLong() + 1;
        else if (q.lastError().isValid())
            fail(q.lastError().text());

        QSqlQuery ins(db);
        ins.prepare(QStringLiteral("INSERT INTO ErrTrce (nTrce_No, nUser_Id, dtTimeStamp, sErr_No, sErr_Prg, "
                                   "sErr_Sb, nErr_Ln, sErr_Desc) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        ins.addBindValue(next);
        ins.addBindValue(currentUserId());
        ins.addBindValue(ui().now().toString(QStringLiteral("dd/MM/yyyy HH:mm")));
        ins.addBindValue(errNo);
        ins.addBindValue(program);
        ins.addBindValue(procedure);
        ins.addBindValue(line);
        ins.addBindValue(description);
        if (!ins.exec())
            fail(ins.lastError().text());
        db.close();
    }
    // Runs outside the block so that db and both queries are destroyed first; removing a
    // connection still in use makes Qt warn.
    QSqlDatabase::removeDatabase(kConnection);
}

} // namespace orvi
