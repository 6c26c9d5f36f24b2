#pragma once
// The report viewer "Print ?": the report read-only in wBrow, the same report editable in
// DHTMLEdit1 laid over it, and a header strip of commands. It saves the edited report and a
// filed copy under the patient's name, prints and previews.
#include "report/documentview.h"

#include <QPushButton>
#include <QWidget>
#include <functional>
#include <memory>

namespace orvi {

class MainForm;

inline constexpr const char* kViewerCaption = "Print ?";

class frmDhtml final : public QWidget {
    Q_OBJECT
  public:
    explicit frmDhtml(QWidget* parent = nullptr);
    ~frmDhtml() override;

    QWidget* pctHeader = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdExit = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdEdit = nullptr;
    QPushButton* cmdSaveAs = nullptr;
    QPushButton* cmdMailIt = nullptr;
    QPushButton* IsBPageSetup = nullptr;
    std::unique_ptr<DocumentView> wBrow;
    std::unique_ptr<DocumentView> DHTMLEdit1;

    // The editing view's document path, read on every activation.
    QString sDocPath;
    // Runs after Save with the saved document (the archive files it as a new version).
    std::function<void(const QString& html)> onSaved;

    void Form_Load();
    void Form_Activate();
    void CMDEDIT_Click();
    void cmdSave_Click();
    void cmdprint_Click();
    void IsBPageSetup_Click();
    void cmdExit_Click();
    void cmdMailIt_Click() {}

  protected:
    bool event(QEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

  private:
    void layoutViews();
};

// The viewer that is open, or null.
[[nodiscard]] frmDhtml* reportViewer();

// Shows the viewer (created on first use, as a window of the main window), loads the report
// into DHTMLEdit1 and brings the viewer to the front. False with the reason when the report
// cannot be read.
bool openReportViewer(MainForm& form, const QString& reportPath, QString* error = nullptr);

// Files the report the view holds as "<base>.htm" in the program folder, with the chart it shows
// saved beside it under a name of its own ("<base>_<hash>.bmp") that the copy points at, so the
// filed report keeps its chart whatever report comes next. A copy of another examination under
// that name is never replaced: the copy then becomes "<base>_2.htm", "<base>_3.htm", ...; a copy of
// the same examination is. An unedited report is filed as generated, byte for byte but for its
// chart's address.
[[nodiscard]] bool saveNamedCopy(const DocumentView& view, const QString& reportName, QString* copyPath,
                                 QString* error);

} // namespace orvi
