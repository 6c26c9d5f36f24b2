#pragma once
// The examination archive: every examination kept (never overwritten: a new report of the same
// examination is a new version), found again by name part, patient ID or date, and loaded whole
// for a review. The window and the report talk to this interface only; SqlArchive implements it
// over an engine (engine.h), and a wrapper may add behaviour (an outbox for a server that is
// away) while keeping the same interface.
//
// Every call returns its result or a failure and leaves the reason in lastError(); none shows a
// dialog. An archive that could not be opened is never half-open: open() returns null.
#include "archive/archiveerror.h"
#include "archive/archivesettings.h"
#include "archive/examination.h"

#include <QDate>
#include <QDateTime>

#include <memory>
#include <optional>
#include <vector>

namespace orvi {

struct ArchiveQuery {
    QString namePart;  // any part of the name, case and accents ignored; empty = any name
    QString patientId; // exactly this ID; empty = any patient
    QDate from, to;    // local dates, both inclusive; invalid = open
    int limit = 1000;  // at most this many, newest first
};

class Archive {
  public:
    virtual ~Archive() = default;

    // Stores the examination (its patient, readings, results and report) in one transaction as
    // the next version of exam.id, and returns that version number. A version id already stored
    // is not stored again: its number is returned (a resend is harmless).
    [[nodiscard]] virtual std::optional<int> store(const Examination& exam) = 0;
    // Newest first, the two eyes of a patient's visit (the same day) next to each other.
    [[nodiscard]] virtual std::optional<std::vector<ExaminationSummary>> find(const ArchiveQuery& query) = 0;
    // The examination as stored in that version; version 0 = the latest.
    [[nodiscard]] virtual std::optional<Examination> load(const QString& examId, int version = 0) = 0;
    // Every stored version of the examination's report, oldest first.
    [[nodiscard]] virtual std::optional<std::vector<ReportVersion>> versions(const QString& examId) = 0;
    // The latest examination of the patient's other eye taken at or after since, other than
    // excludeExamId; an empty optional inside when there is none.
    [[nodiscard]] virtual std::optional<std::optional<ExaminationSummary>>
    latestOtherEye(const QString& patientId, const QString& eye, const QDateTime& since,
                   const QString& excludeExamId) = 0;

    [[nodiscard]] virtual int schemaVersion() const = 0;
    // "Orvi.sqlite in /path" or "server host/database": where the examinations go.
    [[nodiscard]] virtual QString describe() const = 0;
    [[nodiscard]] virtual const ArchiveError& lastError() const = 0;

    // Opens (and creates or migrates) the archive the settings name. Null with error set when
    // it cannot be used: nothing has then been written.
    [[nodiscard]] static std::unique_ptr<Archive> open(const ArchiveSettings& settings, ArchiveError* error);
};

} // namespace orvi
