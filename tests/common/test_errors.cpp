/*
 * Tests the error report and the error trace. errorReportText joins a message and "in
 * Orvi.<owner>.<procedure> at line <n>" with CRLF, and reportError shows that text through the
 * recording UI. mdoErrorTrack appends numbered rows, stamped from the UI clock, to a SQLite
 * database in the program folder. When that database cannot be reached, it reports its own failure
 * in a message instead of stopping the test. readTrace opens the same file under a separate
 * connection name and removes that connection afterwards.
 */
#include "common/errorreport.h"
#include "common/errortrace.h"
#include "common/programfolder.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::RecordingUi;
using orvi::test::TempProgramFolder;

TEST(ErrorReport, TextNamesProgramOwnerProcedureAndLine) {
    EXPECT_EQ(errorReportText(QStringLiteral("Subscript out of range"), QStringLiteral("frmPatn"),
                              QStringLiteral("CRC_FUNCTION")),
              "Subscript out of range\r\nin Orvi.frmPatn.CRC_FUNCTION at line 0");
    EXPECT_EQ(errorReportText(QStringLiteral("Overflow"), QStringLiteral("frmPatn"), QStringLiteral("Start_Comm"), 70),
              "Overflow\r\nin Orvi.frmPatn.Start_Comm at line 70");
}

// reportError shows exactly one message: an empty title (the default), an OK button only and no
// icon.
TEST(ErrorReport, ShowsAPlainOkBoxWithTheDefaultTitle) {
    RecordingUi ui;
    reportError(QStringLiteral("Type mismatch"), QStringLiteral("GenModule"), QStringLiteral("mGet_Double"));
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "Type mismatch\r\nin Orvi.GenModule.mGet_Double at line 0");
    EXPECT_TRUE(ui.messages[0].title.isEmpty());
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
}

namespace {
// One ErrTrce row as read back, its fields in the column order of the SELECT in readTrace.
struct Row {
    qlonglong no;
    int user;
    QString stamp, errNo, prg, sb;
    int line;
    QString desc;
};
// Reads every trace row, in nTrce_No order, from the trace database file in the current program
// folder.
std::vector<Row> readTrace() {
    std::vector<Row> rows;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "trace_reader");
        db.setDatabaseName(programFile(QString::fromLatin1(kErrorTraceDbName)));
        EXPECT_TRUE(db.open());
        QSqlQuery q(QStringLiteral("SELECT nTrce_No, nUser_Id, dtTimeStamp, sErr_No, sErr_Prg, sErr_Sb, nErr_Ln, "
                                   "sErr_Desc FROM ErrTrce ORDER BY nTrce_No"),
                    db);
        while (q.next())
            rows.push_back({q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString(), q.value(3).toString(),
                            q.value(4).toString(), q.value(5).toString(), q.value(6).toInt(), q.value(7).toString()});
        db.close();
    }
    // The inner block has already destroyed db and q; Qt warns about and keeps a connection that
    // is still in use when it is removed.
    QSqlDatabase::removeDatabase("trace_reader");
    return rows;
}
} // namespace

// Two calls create the database and number its rows 1 and 2 without any message box. The stamp is
// the fixed clock written day/month/year hour:minute with the seconds dropped. The trailing space
// of the procedure name is stored as given.
TEST(ErrorTrace, AppendsNumberedRowsToANewDatabase) {
    TempProgramFolder folder;
    RecordingUi ui;
    ui.clock = QDateTime(QDate(2026, 12, 5), QTime(16, 31, 42));
    mdoErrorTrack(QStringLiteral("5"), QStringLiteral("Orvi"), QStringLiteral("frmDhtml.Form_Load "), 0,
                  QStringLiteral("Invalid procedure call or argument"));
    mdoErrorTrack(QStringLiteral("53"), QStringLiteral("Orvi"), QStringLiteral("frmDhtml.mnuSave_Click "), 0,
                  QStringLiteral("File not found"));
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join("|").toStdString();
    const auto rows = readTrace();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].no, 1);
    EXPECT_EQ(rows[1].no, 2);
    EXPECT_EQ(rows[0].user, 0);
    EXPECT_EQ(rows[0].stamp, "05/12/2026 16:31");
    EXPECT_EQ(rows[1].errNo, "53");
    EXPECT_EQ(rows[1].sb, "frmDhtml.mnuSave_Click ");
    EXPECT_EQ(rows[1].desc, "File not found");
}

TEST(ErrorTrace, AnUnreachableDatabaseIsReportedNotFatal) {
    TempProgramFolder folder;
    setProgramFolder(folder.file(QStringLiteral("missing/sub/folder")));
    RecordingUi ui;
    mdoErrorTrack(QStringLiteral("5"), QStringLiteral("Orvi"), QStringLiteral("x "), 0, QStringLiteral("d"));
    ASSERT_FALSE(ui.messages.empty());
    EXPECT_TRUE(ui.messages[0].text.contains("in Orvi.GenModule.mdoErrorTrack at line 0"));
}
