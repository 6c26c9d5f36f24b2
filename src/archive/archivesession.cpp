#include "archive/archivesession.h"

#include "archive/capture.h"
#include "archive/outbox.h"
#include "archive/searchkey.h"
#include "common/uiservices.h"

#include <QCoreApplication>
#include <QSysInfo>
#include <QUuid>

namespace orvi {

namespace {
QString newUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Who an examination is of: the patient ID, or the folded name where no ID was given.
QString patientKey(const PatientData& p) {
    return p.patientId.isEmpty() ? QStringLiteral("name:") + searchKey(p.name)
                                 : QStringLiteral("id:") + p.patientId;
}
} // namespace

ArchiveSession::ArchiveSession(std::function<ArchiveSettings()> settings) : m_settings(std::move(settings)) {}

ArchiveSession::~ArchiveSession() = default;

Archive* ArchiveSession::archive(QString* error) {
    if (m_archive) return m_archive.get();
    ArchiveError why;
    m_archive = Archive::open(m_settings(), &why);
    if (!m_archive && error) *error = why.message;
    if (auto* outbox = dynamic_cast<OutboxArchive*>(m_archive.get())) {
        // The connection ends with the outbox; the handler is looked up when the signal comes,
        // so one set later still hears it.
        QObject::connect(outbox, &OutboxArchive::keptLocally, outbox, [this](const QString& message) {
            if (m_keptLocally) m_keptLocally(message);
        });
    }
    return m_archive.get();
}

void ArchiveSession::close() {
    m_archive.reset();
}

void ArchiveSession::endExamination() {
    m_ended = true;
}

void ArchiveSession::beginReview(const Examination& exam) {
    m_current = exam;
    m_patientKey = patientKey(exam.patient);
    // Edits in the viewer belong to the reviewed examination; a report made after the review
    // is closed belongs to a new one.
    m_ended = true;
}

bool ArchiveSession::storeGenerated(const MainForm& form, const QString& reportHtml, const QByteArray& chart,
                                    QString* error) {
    Examination exam = captureExamination(form);
    const QString key = patientKey(exam.patient);
    if (m_ended || key != m_patientKey || exam.eye != m_current.eye || m_current.id.isEmpty()) {
        exam.id = newUuid();
        exam.takenAt = ui().now().toUTC();
        m_ended = false;
        m_patientKey = key;
    } else {
        exam.id = m_current.id;
        exam.takenAt = m_current.takenAt;
    }
    exam.versionId = newUuid();
    exam.workstation = QSysInfo::machineHostName();
    exam.programVersion = QCoreApplication::applicationVersion().isEmpty()
                              ? QStringLiteral("1.0")
                              : QCoreApplication::applicationVersion();
    exam.reportKind = QStringLiteral("generated");
    exam.reportHtml = reportHtml;
    exam.chart = chart;
    // Kept whether or not it is stored: an edit in the viewer stores it whole if need be.
    m_current = exam;

    Archive* a = archive(error);
    if (!a) return false;
    if (!a->store(exam)) {
        if (error) *error = a->lastError().message;
        close(); // the next report opens the archive afresh
        return false;
    }
    return true;
}

bool ArchiveSession::storeEdited(const QString& reportHtml, QString* error) {
    if (m_current.id.isEmpty()) {
        if (error) *error = QStringLiteral("There is no examination for this report in the archive.");
        return false;
    }
    Examination exam = m_current;
    exam.versionId = newUuid();
    exam.reportKind = QStringLiteral("edited");
    exam.reportHtml = reportHtml;
    Archive* a = archive(error);
    if (!a) return false;
    if (!a->store(exam)) {
        if (error) *error = a->lastError().message;
        close();
        return false;
    }
    m_current = exam;
    return true;
}

} // namespace orvi
