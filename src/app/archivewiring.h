#pragma once
// The archive in the main window: files every generated report's examination (and the viewer's
// edits) through an ArchiveSession, tells the session where an examination ends (an eye switch,
// a new series), opens the archive window from "&Patients…", and runs the review of a stored
// examination: a banner and the caption say "Review of <date>", scanning is off, the pass
// recomputes the stored entries and every result that comes out different is listed.
#include "app/frmarchive.h"
#include "archive/archivesession.h"
#include "model/mainform.h"

#include <QFrame>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>

#include <optional>

namespace orvi {

class ArchiveWiring : public QObject {
    Q_OBJECT
  public:
    ArchiveWiring(QMainWindow& window, MainForm& form);
    ~ArchiveWiring() override;

    [[nodiscard]] ArchiveSession& session() { return m_session; }

    // "&Patients…": shows the archive window (made on first use) with the focus in its name box.
    void cmdPatients_Click();
    [[nodiscard]] frmArchive* archiveWindow() const { return m_archiveWindow; }

    // Shows the stored examination for a review; false (reported once) when it cannot be loaded.
    bool openReview(const QString& examId);
    [[nodiscard]] bool inReview() const { return m_review.has_value(); }
    // The results that came out different when the review recomputed them, one a line.
    [[nodiscard]] const QStringList& reviewDifferences() const { return m_differences; }
    // How far back the other eye's examination is compared with this one.
    static constexpr int kOtherEyeDays = 180;
    // Ends the review. keepPatient: a new examination of the same patient (the patient boxes stay
    // filled); otherwise the window is emptied for the next patient.
    void closeReview(bool keepPatient);

    // The banner over the about group while a review is open.
    QFrame* fraReview = nullptr;
    QLabel* lblReview = nullptr;
    QLabel* lblReviewDiff = nullptr;
    QPushButton* cmdReviewReport = nullptr;
    QPushButton* cmdNewExamination = nullptr;
    QPushButton* cmdCloseReview = nullptr;

  private:
    void createBanner();
    void storeReport();
    void storeEdited(const QString& html);
    void showStoredTrace();
    void clearExamination(bool keepPatient);
    // Finds the latest examination of the other eye of the patient in the ID box (180 days back
    // from the examination on the screen) for the validation, and reruns the pass when it changed.
    void lookUpOtherEye(bool rerunPass = true);

    QMainWindow& m_window;
    MainForm& m_form;
    ArchiveSession m_session;
    QPointer<frmArchive> m_archiveWindow;
    std::optional<Examination> m_review;
    QStringList m_differences;
    bool m_portOpenedBeforeReview = false;
    QString m_eyeCaption; // to tell an eye switch from a cancelled one
};

// "Review of 05 Dec 2026 16:31" for an examination taken then (local time).
[[nodiscard]] QString reviewTitle(const QDateTime& takenAt);

} // namespace orvi
