#pragma once
// The archive window "Patients": finds examinations by any part of the patient's name (case and
// accents ignored), the patient ID and a date range, lists them newest first with both eyes of a
// visit side by side (an examination still waiting on this workstation for the clinic's server
// marked "waiting"), and opens the chosen one for a review in the main window. Keyboard first:
// the name box has the focus on open, the arrow keys move through the list from it, Enter opens
// the selected examination, Esc closes the window.
#include "archive/archive.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QWidget>

#include <functional>

namespace orvi {

inline constexpr const char* kArchiveCaption = "Patients";
// The tooltip of an examination not yet on the clinic's server.
inline constexpr const char* kWaitingTip = "Kept on this workstation; sent when the archive server is back";

class frmArchive final : public QWidget {
    Q_OBJECT
  public:
    // archive: the archive to search, or null with the reason it could not be opened.
    using ArchiveSource = std::function<Archive*(QString* error)>;
    explicit frmArchive(ArchiveSource source, QWidget* parent = nullptr);

    QLineEdit* txtName = nullptr;
    QLineEdit* txtId = nullptr;
    QDateEdit* dtFrom = nullptr;
    QDateEdit* dtTo = nullptr;
    QTreeWidget* lstExams = nullptr;
    QLabel* lblCount = nullptr;
    QPushButton* cmdOpen = nullptr;
    QPushButton* cmdClose = nullptr;

    // Runs the search now (typing runs it after a short pause).
    void search();
    // Runs the search again keeping the selected examination selected (the outbox sent some).
    void refresh();
    // The examination id of the selected row; empty when none.
    [[nodiscard]] QString selectedId() const;
    // Opens the selected examination (Enter, double click, Open).
    void openSelected();

    // The most rows listed; a search that finds more says so.
    static constexpr int kListLimit = 500;

  signals:
    void examinationChosen(const QString& examId);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void outboxChanged(int waiting);

    ArchiveSource m_source;
    QTimer m_typing;
    QTimer m_refresh;
    int m_waiting = -1; // the outbox's count the list was last read at (-1: not known)
};

} // namespace orvi
