#include "app/frmpatn.h"

#include "app/archivewiring.h"
#include "app/compareview.h"
#include "app/lenschoice.h"
#include "app/settingspanel.h"
#include "archive/lenscatalogue.h"
#include "archive/sqlarchive.h"
#include "common/errorreport.h"
#include "common/programfolder.h"
#include "common/trap.h"
#include "common/uiservices.h"
#include "platform/serialport.h"
#include "platform/singleinstance.h"

#include "calc/calcpass.h"
#include "calc/calcwiring.h"
#include "display/displaywiring.h"
#include "link/linkwiring.h"
#include "report/reportgen.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCryptographicHash>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLocale>
#include <QPixmap>
#include <QPixmapCache>
#include <exception>

namespace orvi {

namespace {
const QString kOwner = QStringLiteral("frmPatn");

// Runs one step of a procedure; a fault is reported and the procedure goes on with the next.
template <typename F> void step(const QString& proc, F&& f) {
    trapped(kOwner, proc, std::forward<F>(f));
}

// The lens catalogue of the program folder's archive, opened when the Lens choice first needs it
// and closed with the window. While the archive cannot be opened there is none, and the choice
// stays disabled; the window goes on without it.
CatalogueSource catalogueOfProgramFolder() {
    struct State {
        bool tried = false;
        std::unique_ptr<SqlArchive> archive;
        std::unique_ptr<LensCatalogue> catalogue;
    };
    auto state = std::make_shared<State>();
    return [state]() -> LensCatalogue* {
        if (!state->tried) {
            state->tried = true;
            ArchiveError error;
            state->archive = SqlArchive::open(ArchiveSettings::forProgramFolder(programFolder()), &error);
            if (state->archive) state->catalogue = std::make_unique<LensCatalogue>(*state->archive);
        }
        return state->catalogue.get();
    };
}

// Bytes of a value as hexadecimal digits, low nibble first, the way the pixmap cache keys do.
template <typename T> QString hexBytes(T value) {
    static const char digits[] = "0123456789abcdef";
    QString s;
    const auto* b = reinterpret_cast<const unsigned char*>(&value);
    for (std::size_t i = 0; i < sizeof(T); ++i) {
        s += QLatin1Char(digits[b[i] & 0xF]);
        s += QLatin1Char(digits[b[i] >> 4]);
    }
    return s;
}

// Fusion draws every group box frame from a PNG that it loads by file name alone; the image reader
// then loads every image-format plugin (GIF, icon, JPEG) to ask whether it reads the file, though
// the window shows no such image. Read it once as PNG with no guessing and put it in the pixmap
// cache under the key that loading by name looks for. Should the key ever differ, the style loads
// the file itself as before.
void preloadStylePixmaps() {
    const QString path = QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");
    const QFileInfo info(path);
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) return;
    constexpr uint kPixmapType = 0;
    const QString key = QStringLiteral("qt_pixmap") + info.absoluteFilePath() +
                        hexBytes(uint(info.lastModified().toSecsSinceEpoch())) +
                        hexBytes(quint64(info.size())) + hexBytes(kPixmapType);
    QPixmapCache::insert(key, QPixmap::fromImage(image));
}
} // namespace

frmPatn::frmPatn(MainForm::GridKind gridKind, QWidget* parent)
    : QMainWindow(parent), m_form(std::make_unique<MainForm>(gridKind)) {
    setObjectName(QStringLiteral("frmPatn"));
    setWindowTitle(QString::fromLatin1(kMainCaption));
    setCentralWidget(m_form->root);
    setMinimumSize(m_form->root->size());
    resize(m_form->root->size());

    MainForm& f = *m_form;
    installLink(f);
    installDisplay(f);
    installCalc(f);
    installReport(f);
    m_archive = new ArchiveWiring(*this, f);
    installCompare(f);
    installLensChoice(f, catalogueOfProgramFolder());
    connect(f.cmdSettings, &QPushButton::clicked, this,
            [this] { step(QStringLiteral("cmdSettings_Click"), [this] { cmdSettings_Click(*m_form); }); });
    connect(f.cmdSave, &QPushButton::clicked, this,
            [this] { step(QStringLiteral("cmdSave_Click"), [this] { cmdSave_Click(*m_form); }); });
    connect(f.cmdCancel, &QPushButton::clicked, this,
            [this] { step(QStringLiteral("cmdCancel_Click"), [this] { cmdCancel_Click(*m_form); }); });
    f.lblWwwQuellin->installEventFilter(this);
    // The window sees key presses before its controls (for the Enter key).
    qApp->installEventFilter(this);

    f.Timer3->setSingleShot(true);
    connect(f.Timer3, &QTimer::timeout, this, [this] {
        Timer3_Timer();
        armClock();
    });

    Form_Load();
    Timer3_Timer();
    armClock();
}

frmPatn::~frmPatn() {
    qApp->removeEventFilter(this);
    // Stop every timer before the controls go, so nothing fires into a half-destroyed window.
    for (QTimer* t : m_form->root->findChildren<QTimer*>())
        t->stop();
}

void frmPatn::Form_Load() {
    MainForm& f = *m_form;
    const QString proc = QStringLiteral("Form_Load");
    step(proc, [&] { mClear_All(f, true, false, false, false); });
    step(proc, [&] { f.cmbFld[2]->setCurrentText(QStringLiteral("Dense Cat")); });
    step(proc, [&] { f.cmbFld[5]->setCurrentIndex(0); });
    step(proc, [&] { f.txtFld[6]->setText(QStringLiteral("0.00")); });
    step(proc, [&] { fillCommDefaults(f); });
    step(proc, [&] { loadCommSettings(f, proc); });
    step(proc, [&] { Calc_IOLConst(f); });
    step(proc, [&] {
        const int avgRow = f.fgBR->rows() - 2;
        f.fgBR->setCellForeColor(avgRow, 0, avgRow, f.fgBR->cols() - 1, QColor(248, 98, 7));
        f.fgBR->setCellFontBold(avgRow, 0, avgRow, f.fgBR->cols() - 1, true);
    });
    step(proc, [&] {
        setTwipsGeometry(f.Picture1, 45, 180, 5025, 3270);
        f.dispChart();
        setTwipsGeometry(f.FraGraph, 90, 3135, 5130, 3510);
        f.dispChart();
    });
}

QString frmPatn::clockText(const QDateTime& t) {
    // Names come from the user's locale; the layout is fixed.
    const QLocale loc;
    const QTime tm = t.time();
    int h12 = tm.hour() % 12;
    if (h12 == 0) h12 = 12;
    return loc.dayName(t.date().dayOfWeek(), QLocale::LongFormat) + QLatin1Char(',') +
           QStringLiteral("%1 ").arg(t.date().day(), 2, 10, QLatin1Char('0')) +
           loc.monthName(t.date().month(), QLocale::ShortFormat) + QLatin1Char(' ') +
           QString::number(t.date().year()) +
           QStringLiteral(" %1:%2:%3 ")
               .arg(h12, 2, 10, QLatin1Char('0'))
               .arg(tm.minute(), 2, 10, QLatin1Char('0'))
               .arg(tm.second(), 2, 10, QLatin1Char('0')) +
           (tm.hour() < 12 ? QStringLiteral("am") : QStringLiteral("pm"));
}

void frmPatn::Timer3_Timer() {
    m_form->lbl[11]->setText(clockText(ui().now()));
}

void frmPatn::armClock() {
    // The caption changes once a second; wake just after the next second begins.
    const int ms = QTime::currentTime().msec();
    m_form->Timer3->start(1000 - ms + 5);
}

void frmPatn::lblWwwQuellin_Click() {
    ui().openUrl(QStringLiteral("http://") + QString::fromLatin1(kMakerWeb));
}

bool frmPatn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        auto* w = qobject_cast<QWidget*>(watched);
        // Only the first delivery (to the focus widget) counts, so a key that propagates to the
        // parents does not move the focus twice.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && w && w->window() == this &&
            w == QApplication::focusWidget()) {
            ui().sendKeys(QStringLiteral("{TAB}"));
        }
        return false;
    }
    if (watched == m_form->lblWwwQuellin && event->type() == QEvent::MouseButtonRelease) {
        lblWwwQuellin_Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmPatn::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the program at once, even mid-scan; nothing is saved.
    event->accept();
    for (QTimer* t : m_form->root->findChildren<QTimer*>())
        t->stop();
    // No exchange begins again, and the port is released now, with whatever was still to be sent
    // or read discarded, rather than when the window is taken down.
    m_form->bComm_Loop = false;
    m_form->bComm_Poll = false;
    if (m_form->MSComm1 && m_form->MSComm1->isOpen()) m_form->MSComm1->close();
    QApplication::closeAllWindows();
    QCoreApplication::exit(0);
}

QString instanceKey() {
    const QByteArray h = QCryptographicHash::hash(programFolder().toUtf8(), QCryptographicHash::Sha1).toHex();
    return QStringLiteral("orvi-ascan-") + QString::fromLatin1(h.left(16));
}

std::unique_ptr<frmPatn> Main() {
    auto lock = std::make_unique<SingleInstance>(instanceKey());
    if (lock->previousInstance()) {
        ui().messageBox(QStringLiteral("The program is already running!"));
        return nullptr;
    }
    std::unique_ptr<frmPatn> w;
    try {
        preloadStylePixmaps();
        w = std::make_unique<frmPatn>();
        // The lock lives exactly as long as the window.
        w->setProperty("instanceLock", QVariant::fromValue(static_cast<void*>(lock.get())));
        QObject::connect(w.get(), &QObject::destroyed, [l = lock.release()] { delete l; });
        w->show();
    } catch (const std::exception& e) {
        reportError(QString::fromLocal8Bit(e.what()), QStringLiteral("GenModule"), QStringLiteral("Main"));
        return nullptr;
    }
    return w;
}

} // namespace orvi
