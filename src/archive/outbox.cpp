/*
 * Keeps examinations in a local SQLite outbox and moves them to the server archive. The outbox
 * functions manage the outbox_queue table on whatever SqlArchive connection they are given, and
 * each write runs in its own transaction. OutboxSender runs on a thread of its own with its own
 * two connections. It sends the head of the queue and removes it once the server has stored it,
 * and when anything fails it waits for doubling intervals. OutboxArchive is what the window calls:
 * it stores into the outbox, queues the version and wakes the sender. It answers reads by merging
 * the outbox with a server connection of its own, which it opens or drops according to the
 * sender's attempted signal.
 */
#include "archive/outbox.h"

#include "archive/sqlarchive.h"

#include <QDir>
#include <QSqlQuery>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <map>

namespace orvi {

namespace outbox {

namespace {
// Runs one bound statement and turns a failure into the engine's classified ArchiveError, labelled
// with what was being done; the caller then decides whether to roll back.
bool run(SqlArchive& box, QSqlQuery& q, const QString& sql, const QVariantList& binds, const QString& what,
         ArchiveError* error) {
    if (execBound(q, sql, binds)) return true;
    *error = box.engine().classify(q.lastError(), what);
    return false;
}

bool exec(SqlArchive& box, const QString& sql, const QVariantList& binds, const QString& what,
          ArchiveError* error) {
    QSqlQuery q(box.database());
    return run(box, q, sql, binds, what, error);
}

// Appends versionId at the end of the queue; one already queued keeps its place. Inside the
// caller's transaction.
bool append(SqlArchive& box, const QString& versionId, ArchiveError* error) {
    // The next seq is one past the largest, so an empty queue starts at 1. Reading the maximum and
    // inserting must share the caller's transaction so that two appends cannot take the same
    // number.
    QSqlQuery q(box.database());
    if (!run(box, q, QStringLiteral("SELECT COALESCE(MAX(seq), 0) + 1 FROM outbox_queue"), {},
             QStringLiteral("numbering the outbox"), error) ||
        !q.next())
        return false;
    const qint64 seq = q.value(0).toLongLong();
    // The SELECT is finished before q is reused for the insert on the same connection.
    q.finish();
    // The insert ignores a conflict on version_id, so a version already queued keeps its old seq
    // and the number just computed is simply not used.
    return run(box, q,
               box.engine().insertOrIgnore(
                   QStringLiteral("outbox_queue"),
                   {QStringLiteral("seq"), QStringLiteral("version_id"), QStringLiteral("queued_at")},
                   {QStringLiteral("version_id")}),
               {seq, versionId, box.engine().timestampValue(QDateTime::currentDateTimeUtc())},
               QStringLiteral("queueing the examination"), error);
}
} // namespace

bool ensureQueue(SqlArchive& box, ArchiveError* error) {
    // The timestamp column type comes from the engine, because it differs between database
    // engines.
    if (!exec(box,
              QStringLiteral("CREATE TABLE IF NOT EXISTS outbox_queue (seq BIGINT NOT NULL PRIMARY KEY, "
                             "version_id CHAR(36) NOT NULL UNIQUE, queued_at %1 NOT NULL)")
                  .arg(box.engine().typeName(SqlType::Timestamp)),
              {}, QStringLiteral("making the outbox queue"), error))
        return false;
    // A version stored in the outbox by a program that stopped before it queued it is queued now,
    // in the order it was stored: nothing kept on the workstation stays unsent.
    if (!box.engine().beginWrite(box.database(), error)) return false;
    QSqlQuery q(box.database());
    if (!run(box, q,
             QStringLiteral("SELECT version_id FROM exam_version WHERE version_id NOT IN "
                            "(SELECT version_id FROM outbox_queue) ORDER BY stored_at, version_id"),
             {}, QStringLiteral("reading the outbox"), error)) {
        box.engine().rollback(box.database());
        return false;
    }
    // The ids are all read and the query finished before any insert, so no insert into
    // outbox_queue runs while this SELECT, whose subquery reads that table, is still open.
    QStringList unqueued;
    while (q.next())
        unqueued << q.value(0).toString();
    q.finish();
    // A failure on any one id rolls back the whole batch, so the queue never holds only part of
    // the unqueued versions.
    for (const QString& id : unqueued) {
        if (!append(box, id, error)) {
            box.engine().rollback(box.database());
            return false;
        }
    }
    return box.engine().commit(box.database(), error);
}

std::optional<QStringList> waiting(SqlArchive& box, ArchiveError* error) {
    QSqlQuery q(box.database());
    q.setForwardOnly(true);
    if (!run(box, q, QStringLiteral("SELECT version_id FROM outbox_queue ORDER BY seq"), {},
             QStringLiteral("reading the outbox"), error))
        return std::nullopt;
    QStringList ids;
    while (q.next())
        ids << q.value(0).toString();
    return ids;
}

// A single-version append wrapped in its own transaction, for callers that are not already inside
// one.
bool enqueue(SqlArchive& box, const QString& versionId, ArchiveError* error) {
    if (!box.engine().beginWrite(box.database(), error)) return false;
    if (!append(box, versionId, error)) {
        box.engine().rollback(box.database());
        return false;
    }
    return box.engine().commit(box.database(), error);
}

bool remove(SqlArchive& box, const QString& versionId, ArchiveError* error) {
    if (!box.engine().beginWrite(box.database(), error)) return false;
    QSqlQuery q(box.database());
    // Both ids are read before anything is deleted, because the examination and patient rows can
    // only be found through the exam_version row that is about to go.
    QString examId, patientId;
    if (run(box, q,
            QStringLiteral("SELECT v.exam_id, e.patient_id FROM exam_version v "
                           "JOIN examination e ON e.exam_id = v.exam_id WHERE v.version_id = ?"),
            {versionId}, QStringLiteral("reading the outbox"), error) &&
        q.next()) {
        examId = q.value(0).toString();
        patientId = q.value(1).toString();
    }
    q.finish();
    const QString what = QStringLiteral("removing a sent examination from the outbox");
    // Rows are deleted from children to parents. For example, if an examination has versions 1 and
    // 2 waiting, removing version 1 keeps the examination row, because the NOT EXISTS still finds
    // version 2. The error check first stops here when the lookup query itself failed.
    const bool ok =
        !error->isError() &&
        exec(box, QStringLiteral("DELETE FROM reading WHERE version_id = ?"), {versionId}, what, error) &&
        exec(box, QStringLiteral("DELETE FROM result_row WHERE version_id = ?"), {versionId}, what, error) &&
        exec(box, QStringLiteral("DELETE FROM exam_version WHERE version_id = ?"), {versionId}, what,
             error) &&
        exec(box,
             QStringLiteral("DELETE FROM examination WHERE exam_id = ? AND NOT EXISTS "
                            "(SELECT 1 FROM exam_version v WHERE v.exam_id = ?)"),
             {examId, examId}, what, error) &&
        // The patient's details stay on the server; the workstation keeps no copy it no longer needs.
        exec(box,
             QStringLiteral("DELETE FROM patient WHERE patient_id = ? AND NOT EXISTS "
                            "(SELECT 1 FROM examination e WHERE e.patient_id = ?)"),
             {patientId, patientId}, what, error) &&
        exec(box, QStringLiteral("DELETE FROM outbox_queue WHERE version_id = ?"), {versionId}, what, error);
    // Any failed step rolls back every delete, so a version is either wholly in the outbox or
    // wholly gone, queue entry included.
    if (!ok) {
        box.engine().rollback(box.database());
        return false;
    }
    return box.engine().commit(box.database(), error);
}

// Maps the version id to its examination and version number, then loads through the archive's own
// load. No matching row gives a NotFound error rather than an empty result.
std::optional<Examination> loadVersion(SqlArchive& box, const QString& versionId, ArchiveError* error) {
    QSqlQuery q(box.database());
    if (!run(box, q, QStringLiteral("SELECT exam_id, version FROM exam_version WHERE version_id = ?"),
             {versionId}, QStringLiteral("reading the outbox"), error))
        return std::nullopt;
    if (!q.next()) {
        *error = ArchiveError::make(ArchiveError::Kind::NotFound,
                                    QStringLiteral("The outbox holds no version %1.").arg(versionId));
        return std::nullopt;
    }
    const QString examId = q.value(0).toString();
    const int version = q.value(1).toInt();
    q.finish();
    auto exam = box.load(examId, version);
    if (!exam) *error = box.lastError();
    return exam;
}

} // namespace outbox

// ---------------------------------------------------------------------------------------------
// The sender

OutboxSender::OutboxSender(ArchiveSettings server, QString outboxPath)
    : m_serverSettings(std::move(server)), m_outboxPath(std::move(outboxPath)) {}

OutboxSender::~OutboxSender() = default;

// The first wait is at least 1 ms and the longest is never below the first; for example (500, 100)
// gives 500 for both.
void OutboxSender::setRetryIntervals(int firstMs, int longestMs) {
    m_firstRetryMs = std::max(1, firstMs);
    m_longestRetryMs = std::max(m_firstRetryMs, longestMs);
}

void OutboxSender::start() {
    // The timer is parented to the sender and made here, from the thread's started signal, so it
    // belongs to the sender's thread. Single-shot, because each retry arms it afresh.
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &OutboxSender::attempt);
    attempt();
}

void OutboxSender::wake() {
    // While the server is away a new examination waits for the next try: saving many of them
    // must not turn the growing intervals into a loop of tries.
    if (m_away && m_timer && m_timer->isActive()) return;
    attempt();
}

void OutboxSender::stop() {
    if (m_timer) m_timer->stop();
    m_server.reset();
    m_box.reset();
}

void OutboxSender::scheduleRetry() {
    m_away = true;
    // The wait grows 2000, 4000, 8000 … ms with the defaults until it reaches 256000; the next
    // doubling, 512000, is capped at 300000. A complete send resets the value to 0.
    m_nextRetryMs = m_nextRetryMs == 0 ? m_firstRetryMs : std::min(2 * m_nextRetryMs, m_longestRetryMs);
    m_timer->start(m_nextRetryMs);
}

void OutboxSender::attempt() {
    // Before start there is no timer, so a wake that arrives early does nothing.
    if (!m_timer) return; // stopped, or not started
    m_timer->stop();
    ArchiveError error;
    // scheduleRetry runs before the emit, so the signal carries the wait that was just chosen.
    // Passing -1 tells the receiver that the number of waiting versions is unknown.
    auto giveUp = [&](int waiting) {
        scheduleRetry();
        emit attempted(false, waiting, error, m_nextRetryMs);
    };
    if (!m_box) {
        m_box = SqlArchive::open(ArchiveSettings::sqliteFile(m_outboxPath), &error);
        // An outbox whose queue cannot be prepared is closed again, so the next try reopens it
        // from the start.
        if (m_box && !outbox::ensureQueue(*m_box, &error)) m_box.reset();
        if (!m_box) return giveUp(-1);
    }
    if (!m_server) {
        m_server = SqlArchive::open(m_serverSettings, &error);
        if (!m_server) {
            // Even with the server away, the current queue length is still reported when the
            // outbox can be read.
            const auto ids = outbox::waiting(*m_box, &error);
            return giveUp(ids ? int(ids->size()) : -1);
        }
    }
    // The queue is read again on each pass, so versions queued while sending are picked up in the
    // same try. Only the head is sent each time, which keeps the queue's order.
    for (;;) {
        const auto ids = outbox::waiting(*m_box, &error);
        if (!ids) return giveUp(-1);
        if (ids->isEmpty()) break;
        const auto exam = outbox::loadVersion(*m_box, ids->first(), &error);
        if (!exam) return giveUp(int(ids->size()));
        if (!m_server->store(*exam)) {
            error = m_server->lastError();
            // A connection that failed once is not trusted again; the next try opens a new one.
            m_server.reset();
            return giveUp(int(ids->size()));
        }
        // Sent. Should the removal fail, the next try sends it again and the server, knowing
        // its version id, keeps the one copy.
        if (!outbox::remove(*m_box, ids->first(), &error)) return giveUp(int(ids->size()));
        // Each version sent reports the count that remains, so the window's count falls one by
        // one.
        emit attempted(true, int(ids->size()) - 1, ArchiveError(), 0);
    }
    m_away = false;
    m_nextRetryMs = 0;
    emit attempted(true, 0, ArchiveError(), 0);
}

// ---------------------------------------------------------------------------------------------
// The archive the window uses

std::unique_ptr<OutboxArchive> OutboxArchive::open(const ArchiveSettings& server, const QString& outboxPath,
                                                   ArchiveError* error) {
    ArchiveError ignored;
    // A null error pointer is allowed; failures then go into a local that nobody reads.
    if (!error) error = &ignored;
    // ArchiveError is registered here because it crosses threads in the queued attempted signal.
    qRegisterMetaType<orvi::ArchiveError>();
    auto box = SqlArchive::open(ArchiveSettings::sqliteFile(outboxPath), error);
    if (!box) return nullptr;
    if (!outbox::ensureQueue(*box, error)) return nullptr;
    return std::unique_ptr<OutboxArchive>(new OutboxArchive(server, std::move(box), outboxPath));
}

OutboxArchive::OutboxArchive(ArchiveSettings server, std::unique_ptr<SqlArchive> box,
                             const QString& outboxPath)
    : m_serverSettings(std::move(server)), m_box(std::move(box)) {
    // Until the sender's first try, serverError() already gives a transient reason rather than
    // none.
    m_serverError = ArchiveError::make(ArchiveError::Kind::Transient,
                                       QStringLiteral("The archive server has not answered yet."));
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("archive outbox"));
    // The sender has no parent, so that it can be moved to the thread. It opens its own
    // connections there, separate from the window's m_box and m_server.
    auto* sender = new OutboxSender(m_serverSettings, outboxPath);
    sender->moveToThread(m_thread);
    m_sender = sender;
    connect(m_thread, &QThread::started, sender, &OutboxSender::start);
    connect(sender, &OutboxSender::attempted, this,
            [this](bool reachable, int waiting, const ArchiveError& reason, int) {
                onAttempted(reachable, waiting, reason);
            });
    m_thread->start();
}

OutboxArchive::~OutboxArchive() {
    // stop runs on the sender's thread and this call blocks until it has finished, so its timer
    // stops and its connections close there. Only after the thread has ended is the sender deleted
    // from this thread.
    if (m_sender) QMetaObject::invokeMethod(m_sender, &OutboxSender::stop, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_sender;
    delete m_thread;
}

void OutboxArchive::setRetryIntervals(int firstMs, int longestMs) {
    // The sender is the context object, so the lambda runs on the sender's thread. The captured
    // pointer is checked because the sender may already be gone.
    QMetaObject::invokeMethod(m_sender, [s = m_sender, firstMs, longestMs] {
        if (s) s->setRetryIntervals(firstMs, longestMs);
    });
}

void OutboxArchive::onAttempted(bool reachable, int waiting, const ArchiveError& reason) {
    // A success clears m_told, so the next outage gives its message again. While reachable, the
    // window opens its own server connection if it has none.
    m_away = !reachable;
    if (reachable) {
        m_serverError = ArchiveError();
        m_told = false;
        if (!m_server) {
            ArchiveError error;
            m_server = SqlArchive::open(m_serverSettings, &error);
            if (!m_server) m_serverError = error;
        }
    } else {
        m_server.reset();
        m_serverError = reason;
        // The message is given only when something actually waits on the workstation, and only
        // once until the server comes back.
        if (waiting > 0 && !m_told) {
            m_told = true;
            emit keptLocally(QString::fromLatin1(kKeptLocallyMessage), reason);
        }
    }
    // A count of -1 means the sender could not read the queue, so no change is reported.
    if (waiting >= 0) emit waitingChanged(waiting);
}

void OutboxArchive::dropServer(ArchiveError reason) {
    // Taken by value: the reason is often the dropped connection's own error.
    m_server.reset();
    m_serverError = std::move(reason);
}

std::optional<int> OutboxArchive::store(const Examination& exam) {
    m_error = ArchiveError();
    // The examination is copied so that the caller's object keeps its version id unchanged. A
    // missing or malformed id reads as a null QUuid and gets a new one.
    Examination e = exam;
    // The version id is made here, once: the outbox and the server both know the version by it.
    if (QUuid(e.versionId).isNull()) e.versionId = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const auto version = m_box->store(e);
    if (!version) {
        m_error = m_box->lastError();
        return std::nullopt;
    }
    ArchiveError queueError;
    // Should queueing fail, the stored version is queued when the outbox is next opened.
    (void)outbox::enqueue(*m_box, e.versionId, &queueError);
    if (m_away && !m_told) {
        // The server is known to be away: say so now rather than at the sender's next try.
        m_told = true;
        emit keptLocally(QString::fromLatin1(kKeptLocallyMessage), m_serverError);
    }
    emit waitingChanged(waitingCount());
    // A queued call, so the sender's thread runs wake and this save does not wait for the network.
    if (m_sender) QMetaObject::invokeMethod(m_sender, &OutboxSender::wake, Qt::QueuedConnection);
    return version;
}

int OutboxArchive::waitingCount() {
    ArchiveError error;
    const auto ids = outbox::waiting(*m_box, &error);
    // An unreadable queue is shown as 0 waiting.
    return ids ? int(ids->size()) : 0;
}

bool OutboxArchive::serverFailed() {
    // A server query that failed for a passing reason drops the connection; the sender's next
    // success brings a new one.
    if (m_server && m_server->lastError().mayPass()) {
        dropServer(m_server->lastError());
        return true;
    }
    return false;
}

std::optional<std::vector<ExaminationSummary>> OutboxArchive::find(const ArchiveQuery& query) {
    m_error = ArchiveError();
    // The outbox first: a version sent meanwhile is then on the server when it is asked.
    auto rows = m_box->find(query);
    if (!rows) {
        m_error = m_box->lastError();
        return std::nullopt;
    }
    // Every outbox row is marked waiting. Without a server connection, or after a passing server
    // failure, only these rows are returned.
    for (ExaminationSummary& s : *rows)
        s.waiting = true;
    if (!m_server) return rows;
    auto onServer = m_server->find(query);
    if (!onServer) {
        if (serverFailed()) return rows;
        m_error = m_server->lastError();
        return std::nullopt;
    }
    if (rows->empty()) return onServer;
    // One row per examination: a version still waiting is newer than the server's.
    std::map<QString, ExaminationSummary> byId;
    for (ExaminationSummary& s : *onServer)
        byId[s.id] = std::move(s);
    for (ExaminationSummary& s : *rows)
        byId[s.id] = std::move(s);
    std::vector<ExaminationSummary> merged;
    merged.reserve(byId.size());
    for (auto& [id, s] : byId)
        merged.push_back(std::move(s));
    // Newest takenAt first, and the id breaks ties, so the order is stable. The limit is applied
    // only after merging, since each side was limited on its own; a negative limit means no limit.
    std::stable_sort(merged.begin(), merged.end(),
                     [](const ExaminationSummary& a, const ExaminationSummary& b) {
                         return a.takenAt != b.takenAt ? a.takenAt > b.takenAt : a.id < b.id;
                     });
    groupVisits(merged);
    if (query.limit >= 0 && int(merged.size()) > query.limit) merged.resize(size_t(query.limit));
    return merged;
}

std::optional<Examination> OutboxArchive::load(const QString& examId, int version) {
    m_error = ArchiveError();
    // The latest version may still be waiting; a numbered one is the server's numbering.
    if (version == 0 || !m_server) {
        if (auto exam = m_box->load(examId, version)) return exam;
        if (m_box->lastError().kind != ArchiveError::Kind::NotFound || !m_server) {
            m_error = m_box->lastError();
            return std::nullopt;
        }
    }
    auto exam = m_server->load(examId, version);
    if (!exam) {
        m_error = m_server->lastError();
        serverFailed();
    }
    return exam;
}

std::optional<std::vector<ReportVersion>> OutboxArchive::versions(const QString& examId) {
    m_error = ArchiveError();
    std::vector<ReportVersion> list;
    if (m_server) {
        auto onServer = m_server->versions(examId);
        if (!onServer) {
            m_error = m_server->lastError();
            if (!serverFailed()) return std::nullopt;
        } else {
            list = std::move(*onServer);
        }
    }
    auto waiting = m_box->versions(examId);
    if (!waiting) {
        m_error = m_box->lastError();
        return std::nullopt;
    }
    // The waiting versions follow the server's, numbered on from its last.
    int next = list.empty() ? 1 : list.back().version + 1;
    for (ReportVersion& v : *waiting) {
        v.version = next++;
        list.push_back(std::move(v));
    }
    for (size_t i = 0; i < list.size(); ++i)
        list[i].superseded = i + 1 < list.size();
    // A passing server error written above is cleared, because a list was still produced.
    m_error = ArchiveError();
    return list;
}

std::optional<std::optional<ExaminationSummary>> OutboxArchive::latestOtherEye(const QString& patientId,
                                                                               const QString& eye,
                                                                               const QDateTime& since,
                                                                               const QString& excludeExamId) {
    m_error = ArchiveError();
    auto local = m_box->latestOtherEye(patientId, eye, since, excludeExamId);
    if (!local) {
        m_error = m_box->lastError();
        return std::nullopt;
    }
    if (!m_server) return local;
    auto remote = m_server->latestOtherEye(patientId, eye, since, excludeExamId);
    if (!remote) {
        if (serverFailed()) return local;
        m_error = m_server->lastError();
        return std::nullopt;
    }
    // The outer optional tells whether the query worked, the inner one whether a row was found. Of
    // two rows the later takenAt wins, and a tie goes to the outbox.
    if (!*local) return remote;
    if (!*remote) return local;
    return (*local)->takenAt >= (*remote)->takenAt ? local : remote;
}

int OutboxArchive::schemaVersion() const {
    // Reports the server's schema while a connection is open, and the outbox's otherwise.
    return m_server ? m_server->schemaVersion() : m_box->schemaVersion();
}

QString OutboxArchive::describe() const {
    return QStringLiteral("server %1/%2 (outbox %3)")
        .arg(m_serverSettings.host, m_serverSettings.database, m_box->describe());
}

} // namespace orvi
