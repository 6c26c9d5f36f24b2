#pragma once
// The main window: shows the window model's controls, wires their events to the subsystems and
// runs the load sequence, the clock, the Enter key and the maker's link.
#include "model/mainform.h"

#include <QMainWindow>
#include <memory>

namespace orvi {

inline constexpr const char* kMainCaption = "QUELLIN Orvi - Ultrasound A-Scan";

class ArchiveWiring;

class frmPatn final : public QMainWindow {
    Q_OBJECT
public:
    explicit frmPatn(MainForm::GridKind gridKind = MainForm::GridKind::Table, QWidget* parent = nullptr);
    ~frmPatn() override;

    [[nodiscard]] MainForm& form() { return *m_form; }
    // The archive: filing, the archive window and the review.
    [[nodiscard]] ArchiveWiring& archive() { return *m_archive; }

    // The load sequence; the constructor runs it once.
    void Form_Load();
    void Timer3_Timer();
    void lblWwwQuellin_Click();

    // The clock's caption for a moment: "Saturday,05 Dec 2026 04:31:42 pm".
    [[nodiscard]] static QString clockText(const QDateTime& t);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void armClock();
    std::unique_ptr<MainForm> m_form;
    ArchiveWiring* m_archive = nullptr; // a child of the window
};

// Program entry: refuses a second copy with "The program is already running!", otherwise shows
// the main window. Returns the window (null when refused); the caller runs the event loop.
std::unique_ptr<frmPatn> Main();

// The key that identifies "this program" for the previous-instance test: one per program folder.
[[nodiscard]] QString instanceKey();

} // namespace orvi
