#pragma once
// A clinic's server archive with nothing lost while the server is away.
//
// Every examination is first written to this workstation's outbox: an SQLite file in the program
// folder with the archive's own schema plus a queue. A sender on a thread of its own sends the
// queue to the server in the order it was filled, removes what the server has taken, and when
// the server cannot be reached tries again at growing intervals. So a save never waits for the
// network, and the window keeps its rate while the outbox drains. Each stored version carries
// its UUID, so a version that was sent but not yet removed (a crash in between) is sent again
// harmlessly. What waits survives a restart: the next start sends it.
//
// The archive window sees the server's examinations and those still waiting (marked waiting),
// through the same Archive interface.
#include "archive/archive.h"

#include <QObject>
#include <QPointer>

#include <atomic>

class QThread;
class QTimer;

namespace orvi {

class SqlArchive;

// Said once per outage, when the first examination stays on the workstation.
inline constexpr const char* kKeptLocallyMessage = "Archive server not reachable: the examination is kept on "
                                                   "this workstation and sent when the server is back";

// The waiting queue of an outbox file (schema, order, removal), shared by the sender, the
// archive and the archive tool. Runs on whatever connection it is given.
namespace outbox {
[[nodiscard]] bool ensureQueue(SqlArchive& box, ArchiveError* error);
// The version ids waiting, oldest first.
[[nodiscard]] std::optional<QStringList> waiting(SqlArchive& box, ArchiveError* error);
[[nodiscard]] bool enqueue(SqlArchive& box, const QString& versionId, ArchiveError* error);
// Removes a sent version (its readings, results, queue entry; the examination when no version
// of it is left) in one transaction.
[[nodiscard]] bool remove(SqlArchive& box, const QString& versionId, ArchiveError* error);
[[nodiscard]] std::optional<Examination> loadVersion(SqlArchive& box, const QString& versionId,
                                                     ArchiveError* error);
} // namespace outbox

// Lives on the sender's thread; every connection it uses is made there.
class OutboxSender : public QObject {
    Q_OBJECT
  public:
    OutboxSender(ArchiveSettings server, QString outboxPath);
    ~OutboxSender() override;

    // The waits between tries while the server is away: first, then doubled up to the last.
    static constexpr int kFirstRetryMs = 2000;
    static constexpr int kLongestRetryMs = 5 * 60 * 1000;
    void setRetryIntervals(int firstMs, int longestMs);

  public slots:
    void start();
    // Something new waits: send it now, unless the server is away (then the next try sends it).
    void wake();
    void stop();

  signals:
    // After every try: whether the server took everything, what still waits, the reason when not.
    void attempted(bool reachable, int waiting, const orvi::ArchiveError& reason, int nextTryMs);

  private:
    void attempt();
    void scheduleRetry();

    ArchiveSettings m_serverSettings;
    QString m_outboxPath;
    std::unique_ptr<SqlArchive> m_server;
    std::unique_ptr<SqlArchive> m_box;
    QTimer* m_timer = nullptr;
    int m_firstRetryMs = kFirstRetryMs;
    int m_longestRetryMs = kLongestRetryMs;
    int m_nextRetryMs = 0;
    bool m_away = false;
};

class OutboxArchive : public QObject, public Archive {
    Q_OBJECT
  public:
    // Opens the outbox file (created when missing) and starts the sender, which reaches the
    // server in the background. Null with error set when the outbox itself cannot be used.
    [[nodiscard]] static std::unique_ptr<OutboxArchive> open(const ArchiveSettings& server,
                                                             const QString& outboxPath, ArchiveError* error);
    ~OutboxArchive() override;

    [[nodiscard]] std::optional<int> store(const Examination& exam) override;
    [[nodiscard]] std::optional<std::vector<ExaminationSummary>> find(const ArchiveQuery& query) override;
    [[nodiscard]] std::optional<Examination> load(const QString& examId, int version = 0) override;
    [[nodiscard]] std::optional<std::vector<ReportVersion>> versions(const QString& examId) override;
    [[nodiscard]] std::optional<std::optional<ExaminationSummary>>
    latestOtherEye(const QString& patientId, const QString& eye, const QDateTime& since,
                   const QString& excludeExamId) override;
    [[nodiscard]] int schemaVersion() const override;
    [[nodiscard]] QString describe() const override;
    [[nodiscard]] const ArchiveError& lastError() const override { return m_error; }

    // Examinations stored on this workstation and not yet on the server.
    [[nodiscard]] int waitingCount();
    [[nodiscard]] bool serverReachable() const { return m_server != nullptr; }
    // Why the server was last found away; no error while it is reachable.
    [[nodiscard]] const ArchiveError& serverError() const { return m_serverError; }
    void setRetryIntervals(int firstMs, int longestMs);

  signals:
    // Once per outage, when examinations stay on the workstation: kKeptLocallyMessage, and why.
    void keptLocally(const QString& message, const orvi::ArchiveError& reason);
    // The number of examinations waiting changed (sent, or a new one kept).
    void waitingChanged(int waiting);

  private:
    OutboxArchive(ArchiveSettings server, std::unique_ptr<SqlArchive> box, const QString& outboxPath);
    void onAttempted(bool reachable, int waiting, const ArchiveError& reason);
    void dropServer(ArchiveError reason);
    bool serverFailed();

    ArchiveSettings m_serverSettings;
    std::unique_ptr<SqlArchive> m_box;
    std::unique_ptr<SqlArchive> m_server; // the window's own connection, once the server answers
    QThread* m_thread = nullptr;
    QPointer<OutboxSender> m_sender;
    ArchiveError m_error;
    ArchiveError m_serverError;
    bool m_away = false; // the sender found the server away at its last try
    bool m_told = false; // the message was given for this outage
};

} // namespace orvi

Q_DECLARE_METATYPE(orvi::ArchiveError)
