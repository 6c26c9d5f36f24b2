#pragma once
// The window's link to the archive: which examination the window is in, when it ends, and the
// stores that report generation and the viewer's Save make. An examination ends with a patient
// change (another ID, or another name where there is no ID), an eye switch or a new series; the
// next report after that starts a new one. Every report of the same examination is a new version
// of it, and the viewer's Save stores the edited text as a further version.
//
// The archive is opened on first use and again after any failure, so a file that was locked or
// a server that was away is tried anew by the next report.
#include "archive/archive.h"

#include <functional>

namespace orvi {

class MainForm;

class ArchiveSession {
  public:
    // settings: where the archive is; read afresh on every (re)open when empty.
    explicit ArchiveSession(std::function<ArchiveSettings()> settings);
    ~ArchiveSession();

    // The archive, opened if need be; null with error set when it cannot be.
    [[nodiscard]] Archive* archive(QString* error);
    void close();

    // Stores what the window shows with the report just generated, as the next version of the
    // current examination (a new one after a boundary). False with error when not stored.
    [[nodiscard]] bool storeGenerated(const MainForm& form, const QString& reportHtml,
                                      const QByteArray& chart, QString* error);
    // Stores the viewer's edited text as a new version of the examination the viewer shows.
    [[nodiscard]] bool storeEdited(const QString& reportHtml, QString* error);

    // The examination ends here (eye switch, new series, a new examination from a review).
    void endExamination();
    // The window now shows this stored examination (a review): the viewer's Save stores its
    // edits as versions of it, and the next report after the review ends starts a new one.
    void beginReview(const Examination& exam);

    // Called when an examination stays on this workstation because the archive server is away:
    // once per outage (the outbox says when an outage ends), with the text for the operator.
    void setKeptLocallyHandler(std::function<void(const QString& message)> handler) {
        m_keptLocally = std::move(handler);
    }

    // The id of the examination the window is in (empty when none has been stored yet).
    [[nodiscard]] QString currentExamId() const { return m_current.id; }
    [[nodiscard]] const Examination& lastStored() const { return m_current; }

  private:
    std::function<ArchiveSettings()> m_settings;
    std::function<void(const QString&)> m_keptLocally;
    std::unique_ptr<Archive> m_archive;
    Examination m_current; // the last version stored (or tried) of the current examination
    QString m_patientKey;  // who the current examination is of
    bool m_ended = true;
};

} // namespace orvi
