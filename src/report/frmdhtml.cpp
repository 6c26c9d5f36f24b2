#include "report/frmdhtml.h"

#include "common/errorreport.h"
#include "common/errortrace.h"
#include "common/programfolder.h"
#include "common/twips.h"
#include "common/uiservices.h"
#include "model/mainform.h"
#include "platform/osversion.h"
#include "report/reportfiles.h"
#include "report/reportgen.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <algorithm>
#include <stdexcept>

namespace orvi {

namespace {

const QString kOwner = QStringLiteral("frmDhtml");
constexpr int kFileAccessError = 75; // "Path/File access error"
constexpr int kInvalidCall = 5;
constexpr int kHeaderTwips = 500;

// A fault of a viewer step with the number the error trace records.
class ViewerFault : public std::runtime_error {
  public:
    ViewerFault(int number, const QString& description)
        : std::runtime_error(description.toStdString()), m_number(number) {}
    [[nodiscard]] int number() const { return m_number; }

  private:
    int m_number;
};

void fault(const QString& description) {
    throw ViewerFault(kFileAccessError, description);
}

// The viewer's procedures trap each step: the fault is shown with the common error report,
// written to the error trace, and the procedure goes on with its next step.
template <typename F> bool vstep(const char* procedure, F&& f) {
    const QString proc = QString::fromLatin1(procedure);
    int number = kInvalidCall;
    QString description;
    try {
        f();
        return true;
    } catch (const ViewerFault& e) {
        number = e.number();
        description = QString::fromUtf8(e.what());
    } catch (const std::exception& e) {
        description = QString::fromLocal8Bit(e.what());
    } catch (...) {
        description = QString::fromLatin1(kErrInvalidCall);
    }
    reportError(description, kOwner, proc);
    mdoErrorTrack(QString::number(number), QString::fromLatin1(kProgramName),
                  kOwner + QLatin1Char('.') + proc + QLatin1Char(' '), 0, description);
    return false;
}

QPushButton* headerButton(QWidget* header, const char* name, const QString& caption, int x, int width) {
    auto* b = new QPushButton(caption, header);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    b->setGeometry(x, 4, width, twipsToPx(kHeaderTwips) - 8);
    return b;
}

// The viewer opens whole on the screen of the main window, however small: never taller or wider
// than the screen's free area with the window's frame, and centred in it.
void fitOnScreen(QWidget& viewer, const QWidget* mainWindow) {
    const QScreen* screen = mainWindow ? mainWindow->screen() : viewer.screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    // The frame is not known before the window is shown; a title bar and borders of this size
    // are what desktops draw.
    constexpr int kFrameWidth = 16, kFrameHeight = 40;
    const QSize inner(std::min(viewer.width(), free.width() - kFrameWidth),
                      std::min(viewer.height(), free.height() - kFrameHeight));
    viewer.resize(inner);
    viewer.move(free.left() + (free.width() - inner.width() - kFrameWidth) / 2,
                free.top() + (free.height() - inner.height() - kFrameHeight) / 2);
}

QPointer<frmDhtml>& viewerHolder() {
    static QPointer<frmDhtml> viewer;
    return viewer;
}

} // namespace

frmDhtml::frmDhtml(QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("frmDhtml"));
    setWindowTitle(QString::fromLatin1(kViewerCaption));
    setAttribute(Qt::WA_DeleteOnClose);
    resize(860, 760);

    pctHeader = new QWidget(this);
    pctHeader->setObjectName(QStringLiteral("pctHeader"));
    pctHeader->setGeometry(0, 0, width(), twipsToPx(kHeaderTwips));
    pctHeader->setAutoFillBackground(true);
    int x = 6;
    auto next = [&x](int w) {
        const int at = x;
        x += w + 6;
        return at;
    };
    cmdSave = headerButton(pctHeader, "cmdSave", QStringLiteral("&Save"), next(80), 80);
    cmdEdit = headerButton(pctHeader, "cmdEdit", QStringLiteral("Edit"), next(80), 80);
    cmdPrint = headerButton(pctHeader, "cmdPrint", QStringLiteral("&Print"), next(80), 80);
    IsBPageSetup = headerButton(pctHeader, "IsBPageSetup", QStringLiteral("Page Setup"), next(96), 96);
    cmdSaveAs = headerButton(pctHeader, "cmdSaveAs", QStringLiteral("Save As"), next(80), 80);
    cmdMailIt = headerButton(pctHeader, "cmdMailIt", QStringLiteral("Mail It"), next(80), 80);
    cmdExit = headerButton(pctHeader, "cmdExit", QStringLiteral("&Exit"), next(80), 80);

    // Two views at the same place: the editor lies over the browser and is hidden until Edit.
    wBrow =
        std::make_unique<TextDocumentView>(TextDocumentView::Kind::Browser, QStringLiteral("wBrow"), this);
    DHTMLEdit1 = std::make_unique<TextDocumentView>(TextDocumentView::Kind::Editor,
                                                    QStringLiteral("DHTMLEdit1"), this);
    DHTMLEdit1->setBrowseMode(true);
    DHTMLEdit1->widget()->hide();
    layoutViews();

    connect(cmdEdit, &QPushButton::clicked, this, &frmDhtml::CMDEDIT_Click);
    connect(cmdSave, &QPushButton::clicked, this, &frmDhtml::cmdSave_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmDhtml::cmdprint_Click);
    connect(IsBPageSetup, &QPushButton::clicked, this, &frmDhtml::IsBPageSetup_Click);
    connect(cmdExit, &QPushButton::clicked, this, &frmDhtml::cmdExit_Click);
    connect(cmdMailIt, &QPushButton::clicked, this, &frmDhtml::cmdMailIt_Click);

    Form_Load();
}

frmDhtml::~frmDhtml() {
    // The views' widgets are children of this window; release them before Qt deletes them.
    wBrow.reset();
    DHTMLEdit1.reset();
}

void frmDhtml::Form_Load() {
    vstep("Form_Load", [&] { cmdSaveAs->setEnabled(false); });
    vstep("Form_Load", [&] { cmdEdit->setEnabled(false); });
}

void frmDhtml::layoutViews() {
    pctHeader->resize(width(), pctHeader->height());
    const int top = twipsToPx(kHeaderTwips);
    wBrow->widget()->setGeometry(0, top, width(), height() - top);
    DHTMLEdit1->widget()->setGeometry(0, top, width(), height() - top);
}

void frmDhtml::Form_Activate() {
    vstep("Form_Activate", [&] { sDocPath = DHTMLEdit1->currentDocumentPath(); });
    vstep("Form_Activate", [&] {
        if (sDocPath.isEmpty()) return; // nothing loaded yet
        QString why;
        if (!wBrow->loadDocument(sDocPath, &why)) fault(why);
    });
    vstep("Form_Activate", [&] { layoutViews(); });
    vstep("Form_Activate", [&] { wBrow->widget()->setVisible(true); });
}

void frmDhtml::CMDEDIT_Click() {
    vstep("CMDEDIT_Click", [&] { DHTMLEdit1->setBrowseMode(false); });
    vstep("CMDEDIT_Click", [&] { DHTMLEdit1->widget()->setVisible(true); });
    vstep("CMDEDIT_Click", [&] { DHTMLEdit1->widget()->raise(); });
    vstep("CMDEDIT_Click", [&] { cmdSave->setEnabled(true); });
    vstep("CMDEDIT_Click", [&] { cmdEdit->setEnabled(false); });
    DHTMLEdit1->widget()->setFocus();
}

void frmDhtml::cmdSave_Click() {
    const char* proc = "cmdSave_Click";
    vstep(proc, [&] { cmdSave->setEnabled(false); });
    vstep(proc, [&] { cmdEdit->setEnabled(true); });
    vstep(proc, [&] {
        QString why;
        if (!DHTMLEdit1->saveDocument(sDocPath, &why))
            fault(QStringLiteral("The report %1 could not be saved: %2")
                      .arg(QDir::toNativeSeparators(sDocPath), why));
    });
    if (onSaved) vstep(proc, [&] { onSaved(DHTMLEdit1->documentHtml()); });
    vstep(proc, [&] { DHTMLEdit1->setBrowseMode(true); });
    vstep(proc, [&] { DHTMLEdit1->widget()->setVisible(false); });
    vstep(proc, [&] { wBrow->refresh(); });
    vstep(proc, [&] { wBrow->widget()->raise(); });
    QString copyPath;
    const bool copied = vstep(proc, [&] {
        QString why;
        if (!saveNamedCopy(*DHTMLEdit1, sReportName, &copyPath, &why)) fault(why);
    });
    vstep(proc, [&] { DHTMLEdit1->setBrowseMode(true); });
    // Success is only ever claimed for a copy that is on disk.
    if (copied)
        vstep(proc, [&] {
            // The box belongs to the viewer: the main window must not come up over the report.
            ui().messageBoxFor(
                this, QStringLiteral("Report saved successfully ") + QDir::toNativeSeparators(copyPath),
                QString(), MsgButtons::Ok);
        });
}

void frmDhtml::cmdprint_Click() {
    vstep("cmdprint_Click", [&] {
        const int id = platformId();
        if (id == kPlatformWin9x || id == kPlatformNt)
            wBrow->printWithPrompt(sReportName.isEmpty() ? QString::fromLatin1(kReportFile) : sReportName);
    });
}

void frmDhtml::IsBPageSetup_Click() {
    const char* proc = "IsBPageSetup_Click";
    vstep(proc, [&] {
        QString why;
        const QString path = DHTMLEdit1->currentDocumentPath();
        if (!path.isEmpty() && !wBrow->loadDocument(path, &why)) fault(why);
    });
    vstep(proc, [&] {
        wBrow->printPreviewWithPrompt(sReportName.isEmpty() ? QString::fromLatin1(kReportFile) : sReportName);
    });
}

void frmDhtml::cmdExit_Click() {
    vstep("cmdExit_Click", [&] { close(); });
}

bool frmDhtml::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate) Form_Activate();
    return QWidget::event(e);
}

void frmDhtml::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    layoutViews();
}

frmDhtml* reportViewer() {
    return viewerHolder().data();
}

bool openReportViewer(MainForm& form, const QString& reportPath, QString* error) {
    QPointer<frmDhtml>& viewer = viewerHolder();
    if (!viewer) {
        viewer = new frmDhtml(form.root->window());
        fitOnScreen(*viewer, form.root->window());
    }
    viewer->onSaved = form.hooks.archiveEditedReport;
    viewer->show();
    if (!viewer->DHTMLEdit1->loadDocument(reportPath, error)) return false;
    viewer->raise();
    viewer->activateWindow();
    // The platform may deliver the activation later, or never (no window manager): the viewer
    // must show the report it was just given either way.
    viewer->Form_Activate();
    return true;
}

namespace {

// The chart a report text names: the versioned chart of the generated report, or the chart under
// its old name.
bool isReportChart(const QString& src) {
    const QString name = QUrl(src).fileName();
    const QString reportBase = QFileInfo(QString::fromLatin1(kReportFile)).completeBaseName();
    return isVersionedChartOf(name, reportBase) ||
           name.compare(QString::fromLatin1(kChartFile), Qt::CaseInsensitive) == 0;
}

// The bytes of the chart a document shows: its file as written when it is there, so an unedited
// copy keeps the very bitmap of its report; else the picture the view holds.
QByteArray chartBytes(const DocumentView& view, const QString& src) {
    const QString docPath = view.currentDocumentPath();
    if (!docPath.isEmpty()) {
        const QUrl url = QUrl::fromLocalFile(docPath).resolved(QUrl(src));
        QFile f(url.toLocalFile());
        if (url.isLocalFile() && f.open(QIODevice::ReadOnly)) return f.readAll();
    }
    const QImage shown = view.documentImage(src);
    if (!shown.isNull()) return bitmapBytes(shown);
    return bitmapBytes(QImage(programFile(QString::fromLatin1(kChartFile))));
}

QString readUtf8(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The filed copy's base name: the report's base when that copy is free or holds this same
// examination, else the first of "<base>_2", "<base>_3", ... that is. A copy of another
// examination is never replaced.
QString freeCopyBase(const QString& reportName, const QString& examination) {
    constexpr int kMostCopies = 999;
    for (int n = 1; n <= kMostCopies; ++n) {
        const QString base = n == 1 ? reportName : reportName + QStringLiteral("_%1").arg(n);
        const QString path = namedCopyPath(base);
        if (!QFileInfo::exists(path)) return base;
        if (!examination.isEmpty() && examinationOf(readUtf8(path)) == examination) return base;
    }
    return {};
}

} // namespace

bool saveNamedCopy(const DocumentView& view, const QString& reportName, QString* copyPath, QString* error) {
    auto fail = [&](const QString& why) {
        if (error) *error = why;
        return false;
    };
    const QString html = view.documentHtml();
    const QString base = freeCopyBase(reportName, examinationOf(html));
    if (base.isEmpty())
        return fail(QStringLiteral("The report name %1 has no free file name left").arg(reportName));
    const QString htmlPath = namedCopyPath(base);
    if (copyPath) *copyPath = htmlPath;
    if (!isInProgramFolder(htmlPath))
        return fail(
            QStringLiteral("The report name %1 does not give a file in the program folder").arg(reportName));

    // Every picture of the report's chart points at the copy's own chart; nothing else changes,
    // so an unedited copy is the report as generated, byte for byte, but for that address.
    static const QRegularExpression img(QStringLiteral("(<img\\b[^>]*?\\bsrc=)([\"'])([^\"']*)\\2"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString copyBase = QFileInfo(htmlPath).completeBaseName();
    QByteArray chart;
    QString chartName;
    QString out;
    qsizetype last = 0;
    auto it = img.globalMatch(html);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        const QString src = m.captured(3);
        if (!isReportChart(src)) continue;
        if (chartName.isEmpty()) {
            chart = chartBytes(view, src);
            chartName = versionedChartName(copyBase, chart);
        }
        out += html.mid(last, m.capturedStart(3) - last) +
               QString::fromLatin1(QUrl::toPercentEncoding(chartName));
        last = m.capturedEnd(3);
    }
    out += html.mid(last);

    std::vector<ReportFile> files;
    // The chart is renamed into place first, so the copy never names a file that is not there.
    if (!chartName.isEmpty()) files.push_back({programFile(chartName), chart});
    files.push_back({htmlPath, out.toUtf8()});
    QString why;
    if (!writeReportFiles(files, &why))
        return fail(QStringLiteral("The report %1 could not be saved: %2")
                        .arg(QDir::toNativeSeparators(htmlPath), why));
    // The copy's previous chart goes only now that its new text is in place.
    if (!chartName.isEmpty()) removeOtherCharts(programFolder(), copyBase, chartName);
    return true;
}

} // namespace orvi
