// The real window filing into a clinic's PostgreSQL server that goes away, hangs and comes back:
// the operator is told once per outage that the examination stays on this workstation, the
// archive window lists and finds what still waits, and a server that does not answer holds up
// neither the save nor the search.
#include "app/archivewiring.h"
#include "app/frmarchive.h"
#include "archive/outbox.h"
#include "archive/sqlarchive.h"
#include "report/reportfixture.h"
#include "support/pgserver.h"

#include <QSettings>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QUuid>

namespace orvi::test {
namespace {

// Holds locks on the server from a connection of its own, as another program in the clinic would.
class Locker {
  public:
    Locker(const PgAddress& address, const QString& database)
        : m_name(QStringLiteral("locker-") + QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        m_error = openPgConnection(m_name, address, database);
    }
    ~Locker() {
        release();
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Begins a transaction that holds what the statement locks until release().
    [[nodiscard]] QString hold(const QString& statement) {
        if (!m_error.isEmpty()) return m_error;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        if (!q.exec(QStringLiteral("BEGIN")) || !q.exec(statement)) return q.lastError().text();
        m_holding = true;
        return QString();
    }
    void release() {
        if (!m_holding) return;
        QSqlQuery q(QSqlDatabase::database(m_name, false));
        (void)q.exec(QStringLiteral("ROLLBACK"));
        m_holding = false;
    }

  private:
    QString m_name;
    QString m_error;
    bool m_holding = false;
};

class ServerWindow : public ReportFixture {
  protected:
    static void SetUpTestSuite() { s_server = new PrivatePgServer; }
    static void TearDownTestSuite() {
        delete s_server;
        s_server = nullptr;
    }

    ServerWindow() : database(s_server->address()) {}

    void SetUp() override {
        ASSERT_TRUE(s_server->isRunning() || s_server->resume()) << s_server->error().toStdString();
        ASSERT_TRUE(database.isValid()) << database.error().toStdString();
    }
    void TearDown() override {
        if (!s_server->isRunning()) (void)s_server->resume();
    }

    // Archive.ini of the program folder names the server; the first use opens it.
    void pointAtServer(int statementTimeoutMs) {
        QSettings ini(folder.file(QString::fromLatin1(kArchiveSettingsFile)), QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("archive"));
        ini.setValue(QStringLiteral("engine"), QStringLiteral("postgresql"));
        ini.setValue(QStringLiteral("host"), s_server->address().host);
        ini.setValue(QStringLiteral("port"), s_server->address().port);
        ini.setValue(QStringLiteral("user"), s_server->address().user);
        ini.setValue(QStringLiteral("database"), database.name());
        ini.setValue(QStringLiteral("statement_timeout_ms"), statementTimeoutMs);
        ini.endGroup();
        ini.sync();
        QString error;
        outbox = dynamic_cast<OutboxArchive*>(window->archive().session().archive(&error));
        ASSERT_TRUE(outbox) << error.toStdString();
        outbox->setRetryIntervals(50, 400);
        ASSERT_TRUE(QTest::qWaitFor([&] { return outbox->serverReachable(); }, 20000))
            << outbox->serverError().message.toStdString();
    }

    // A scanned examination of this patient, filed by "&Generate Report/Save"; the viewer is open.
    void save(const QString& name, const QString& id) {
        ui.clock = ui.clock.addSecs(60);
        fillExamination(name, Qt::white);
        form().txtFld[1]->setText(id);
        frmDhtml* viewer = generate();
        ASSERT_TRUE(viewer && viewer->isVisible());
    }
    bool drained() {
        return QTest::qWaitFor([&] { return outbox->waitingCount() == 0; }, 30000);
    }
    // Lets the sender try at least `tries` more times.
    void letSenderTry(int tries) {
        QSignalSpy spy(outbox, &OutboxArchive::waitingChanged);
        while (spy.size() < tries && spy.wait(5000)) {
        }
    }
    [[nodiscard]] int keptMessages() const {
        return int(std::count_if(ui.messages.begin(), ui.messages.end(), [](const ShownMessage& m) {
            return m.text == QLatin1String(kKeptLocallyMessage);
        }));
    }
    // Every message but the one this test waits for: there must be none.
    [[nodiscard]] QStringList otherMessages() const {
        QStringList out;
        for (const ShownMessage& m : ui.messages)
            if (m.text != QLatin1String(kKeptLocallyMessage)) out << m.text;
        return out;
    }
    frmArchive* archiveWindow() {
        QTest::mouseClick(form().cmdPatients, Qt::LeftButton);
        return window->archive().archiveWindow();
    }
    // The list's rows as "patient|waiting mark".
    static QStringList rows(const frmArchive& w) {
        QStringList out;
        for (int i = 0; i < w.lstExams->topLevelItemCount(); ++i) {
            const QTreeWidgetItem* item = w.lstExams->topLevelItem(i);
            out << item->text(1) + QLatin1Char('|') + item->text(w.lstExams->columnCount() - 1);
        }
        return out;
    }

    static PrivatePgServer* s_server;
    TempPgDatabase database;
    OutboxArchive* outbox = nullptr;
};

PrivatePgServer* ServerWindow::s_server = nullptr;

TEST_F(ServerWindow, KeptOnTheWorkstationIsSaidOncePerOutage) {
    pointAtServer(5000);
    save(QStringLiteral("Ann Lee"), QStringLiteral("P-0042"));
    ASSERT_TRUE(drained());
    EXPECT_EQ(keptMessages(), 0);

    ASSERT_TRUE(s_server->halt());
    save(QStringLiteral("Ann Lee"), QStringLiteral("P-0042"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptMessages() == 1; }, 20000));
    const ShownMessage& told = ui.messages.back();
    EXPECT_EQ(told.icon, MsgIcon::Exclamation);
    EXPECT_EQ(told.buttons, MsgButtons::Ok);
    // Further saves and the sender's tries while the server stays away say nothing more.
    save(QStringLiteral("Bob Stone"), QStringLiteral("P-0043"));
    save(QStringLiteral("Bob Stone"), QStringLiteral("P-0043"));
    letSenderTry(3);
    EXPECT_EQ(keptMessages(), 1);
    EXPECT_EQ(outbox->waitingCount(), 3);

    // Back: everything is sent, silently. Away again: said again, once.
    ASSERT_TRUE(s_server->resume());
    ASSERT_TRUE(drained());
    EXPECT_EQ(keptMessages(), 1);
    ASSERT_TRUE(s_server->halt());
    save(QStringLiteral("Cy Moss"), QStringLiteral("P-0044"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptMessages() == 2; }, 20000));
    save(QStringLiteral("Cy Moss"), QStringLiteral("P-0044"));
    letSenderTry(2);
    EXPECT_EQ(keptMessages(), 2);
    EXPECT_TRUE(otherMessages().isEmpty()) << otherMessages().join(QLatin1Char('|')).toStdString();

    ASSERT_TRUE(s_server->resume());
    ASSERT_TRUE(drained());
    ArchiveError error;
    auto onServer = SqlArchive::open(ArchiveSettings::forProgramFolder(folder.path()), &error);
    ASSERT_TRUE(onServer) << error.message.toStdString();
    const auto all = onServer->find({});
    ASSERT_TRUE(all);
    EXPECT_EQ(all->size(), 3u); // Ann (two versions), Bob (two), Cy (two)
}

TEST_F(ServerWindow, ArchiveWindowListsAndFindsWhatStillWaitsMarked) {
    // A long time-out: the sender waits on a patient another program holds, so the examination
    // stays waiting while the server answers the window's searches.
    pointAtServer(60000);
    save(QStringLiteral("Zoë Ångström"), QStringLiteral("P-0077"));
    save(QStringLiteral("Ann Lee"), QStringLiteral("P-0042"));
    ASSERT_TRUE(drained());
    Locker locker(s_server->address(), database.name());
    ASSERT_EQ(locker.hold(QStringLiteral("SELECT * FROM patient WHERE patient_id = 'P-0077' FOR UPDATE")),
              QString());
    save(QStringLiteral("Zoë Ångström"), QStringLiteral("P-0077"));
    ASSERT_EQ(outbox->waitingCount(), 1);

    frmArchive* w = archiveWindow();
    ASSERT_TRUE(w && w->isVisible());
    // Newest first, the patient's examinations of the day together.
    EXPECT_EQ(rows(*w), (QStringList{QStringLiteral("Zoë Ångström|waiting"), QStringLiteral("Zoë Ångström|"),
                                     QStringLiteral("Ann Lee|")}));
    EXPECT_EQ(w->lstExams->topLevelItem(0)->toolTip(0), QString::fromLatin1(kWaitingTip));
    EXPECT_TRUE(w->lblCount->text().endsWith(
        QStringLiteral("3 examinations, 1 waiting on this workstation for the archive server")))
        << w->lblCount->text().toStdString();
    // The same search finds it: a part of the name without its accents, and the ID.
    QTest::keyClicks(w->txtName, QStringLiteral("angst"));
    w->search();
    EXPECT_EQ(rows(*w),
              (QStringList{QStringLiteral("Zoë Ångström|waiting"), QStringLiteral("Zoë Ångström|")}));
    w->txtName->clear();
    w->txtId->setText(QStringLiteral("P-0077"));
    w->search();
    EXPECT_EQ(rows(*w),
              (QStringList{QStringLiteral("Zoë Ångström|waiting"), QStringLiteral("Zoë Ångström|")}));
    // It opens for a review like any other.
    w->lstExams->setCurrentItem(w->lstExams->topLevelItem(0));
    QTest::keyClick(w->txtId, Qt::Key_Return);
    EXPECT_TRUE(window->archive().inReview());
    window->archive().closeReview(false);

    // Sent once the other program lets go: the open list loses the mark by itself.
    QTest::mouseClick(form().cmdPatients, Qt::LeftButton);
    locker.release();
    ASSERT_TRUE(drained());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return rows(*w) == QStringList{QStringLiteral("Zoë Ångström|"), QStringLiteral("Zoë Ångström|")};
        },
        5000))
        << rows(*w).join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(keptMessages(), 0);
    EXPECT_TRUE(otherMessages().isEmpty()) << otherMessages().join(QLatin1Char('|')).toStdString();
}

TEST_F(ServerWindow, AServerThatDoesNotAnswerHoldsUpNeitherTheSaveNorTheSearch) {
    pointAtServer(1000);
    save(QStringLiteral("Ann Lee"), QStringLiteral("P-0042"));
    ASSERT_TRUE(drained());
    // Another program locks the examinations' versions: every statement that reads or writes them
    // waits on the server, as if it had hung.
    Locker locker(s_server->address(), database.name());
    ASSERT_EQ(locker.hold(QStringLiteral("LOCK TABLE exam_version IN ACCESS EXCLUSIVE MODE")), QString());

    // The save is done on the workstation: the viewer opens while the server still holds the lock.
    save(QStringLiteral("Bob Stone"), QStringLiteral("P-0043"));
    EXPECT_EQ(outbox->waitingCount(), 1);
    // The search gives up on the server after the time-out and lists what waits here.
    frmArchive* w = archiveWindow();
    ASSERT_TRUE(w && w->isVisible());
    EXPECT_EQ(rows(*w), QStringList{QStringLiteral("Bob Stone|waiting")});
    // The sender's statement is cancelled by the server: the examination stays, the operator hears.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keptMessages() == 1; }, 20000));
    EXPECT_TRUE(outbox->serverError().message.contains(QStringLiteral("did not answer within 1 s")))
        << outbox->serverError().message.toStdString();
    EXPECT_EQ(outbox->waitingCount(), 1);

    locker.release();
    ASSERT_TRUE(drained());
    EXPECT_EQ(keptMessages(), 1);
    EXPECT_TRUE(otherMessages().isEmpty()) << otherMessages().join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace orvi::test
