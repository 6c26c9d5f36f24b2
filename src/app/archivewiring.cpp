#include "app/archivewiring.h"

#include "app/frmarchive.h"
#include "app/frmpatn.h"
#include "app/lenschoice.h"
#include "archive/capture.h"
#include "common/errorreport.h"
#include "common/numbers.h"
#include "common/programfolder.h"
#include "common/uiservices.h"
#include "display/dispchart.h"
#include "model/readingsgridlayout.h"
#include "report/reportfiles.h"
#include "report/reportgen.h"

#include <QFile>

#include <cmath>

namespace orvi {

namespace {

void reportArchiveFault(const QString& message) {
    // One report per failure, naming the step; the caller goes on.
    reportError(message, QStringLiteral("frmPatn"), QStringLiteral("Archive"));
}

QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool readingsEmpty(const MainForm& form) {
    for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r)
        for (int c = readings::kAcdCol; c <= readings::kDataCol; ++c)
            if (!form.fgBR->textMatrix(r, c).trimmed().isEmpty()) return false;
    return true;
}
} // namespace

QString reviewTitle(const QDateTime& takenAt) {
    return QStringLiteral("Review of ") + takenAt.toLocalTime().toString(QStringLiteral("dd MMM yyyy HH:mm"));
}

ArchiveWiring::ArchiveWiring(QMainWindow& window, MainForm& form)
    : QObject(&window), m_window(window), m_form(form),
      m_session([] { return ArchiveSettings::forProgramFolder(programFolder()); }) {
    form.hooks.archiveReport = [this] { storeReport(); };
    form.hooks.archiveEditedReport = [this](const QString& html) { storeEdited(html); };
    // A save that stays on this workstation is no failure (the report and the viewer go on), but
    // the operator must know the examination is not yet on the clinic's server. The outbox says
    // it once per outage.
    m_session.setKeptLocallyHandler([](const QString& message) {
        ui().messageBox(message, QString(), MsgButtons::Ok, MsgIcon::Exclamation);
    });
    m_eyeCaption = form.cmdEye->text();

    // These run after the buttons' own handlers (connected earlier), so they see the outcome.
    connect(form.cmdEye, &QPushButton::clicked, this, [this] {
        if (m_form.cmdEye->text() != m_eyeCaption) {
            m_session.endExamination();
            lookUpOtherEye();
        }
        m_eyeCaption = m_form.cmdEye->text();
    });
    connect(form.cmdStartComm, &QPushButton::clicked, this, [this] {
        // A scan that starts on an empty grid is a new series.
        if (m_form.cmdStartComm->text() == QLatin1String("&Stop Scan") && readingsEmpty(m_form))
            m_session.endExamination();
    });
    connect(form.cmdPatients, &QPushButton::clicked, this, [this] { cmdPatients_Click(); });
    connect(form.txtFld[1], &QLineEdit::editingFinished, this, [this] { lookUpOtherEye(); });
    // Another patient's ID being typed: the other eye found for the ID before is no longer this
    // patient's, even before the box is left and the new ID looked up (a button pressed by its
    // shortcut runs the pass with the focus still in the box).
    connect(form.txtFld[1], &QLineEdit::textEdited, this, [this] {
        if (!m_form.otherEye) return;
        m_form.otherEye.reset();
        m_form.calcAvgSD();
    });
    createBanner();
}

ArchiveWiring::~ArchiveWiring() {
    if (m_archiveWindow) delete m_archiveWindow.data();
}

void ArchiveWiring::createBanner() {
    fraReview = new QFrame(m_form.fraMain);
    fraReview->setObjectName(QStringLiteral("fraReview"));
    fraReview->setGeometry(430, 560, 580, 46);
    fraReview->setFrameShape(QFrame::Box);
    fraReview->setAutoFillBackground(true);
    QPalette p = fraReview->palette();
    p.setColor(QPalette::Window, QColor(255, 236, 150));
    fraReview->setPalette(p);
    lblReview = new QLabel(fraReview);
    lblReview->setObjectName(QStringLiteral("lblReview"));
    lblReview->setGeometry(6, 3, 270, 18);
    QFont bold = lblReview->font();
    bold.setBold(true);
    lblReview->setFont(bold);
    lblReviewDiff = new QLabel(fraReview);
    lblReviewDiff->setObjectName(QStringLiteral("lblReviewDiff"));
    lblReviewDiff->setGeometry(6, 23, 270, 18);
    cmdReviewReport = new QPushButton(QStringLiteral("Report"), fraReview);
    cmdReviewReport->setObjectName(QStringLiteral("cmdReviewReport"));
    cmdReviewReport->setGeometry(282, 9, 64, 28);
    cmdReviewReport->setToolTip(QStringLiteral("The report of the stored examination"));
    cmdNewExamination = new QPushButton(QStringLiteral("New examination"), fraReview);
    cmdNewExamination->setObjectName(QStringLiteral("cmdNewExamination"));
    cmdNewExamination->setGeometry(352, 9, 116, 28);
    cmdNewExamination->setToolTip(QStringLiteral("A new examination of the same patient"));
    cmdCloseReview = new QPushButton(QStringLiteral("Close review"), fraReview);
    cmdCloseReview->setObjectName(QStringLiteral("cmdCloseReview"));
    cmdCloseReview->setGeometry(474, 9, 98, 28);
    for (QPushButton* b : {cmdReviewReport, cmdNewExamination, cmdCloseReview})
        b->setAutoDefault(false);
    connect(cmdReviewReport, &QPushButton::clicked, this, [this] { m_form.cmdGenerateReport->click(); });
    connect(cmdNewExamination, &QPushButton::clicked, this, [this] { closeReview(true); });
    connect(cmdCloseReview, &QPushButton::clicked, this, [this] { closeReview(false); });
    fraReview->hide();
}

void ArchiveWiring::storeReport() {
    // A review's report is that of the stored examination: regenerating it files nothing new.
    if (m_review) return;
    const QString html = QString::fromUtf8(fileBytes(programFile(QString::fromLatin1(kReportFile))));
    const QByteArray chart = fileBytes(programFile(QString::fromLatin1(kChartFile)));
    QString error;
    if (!m_session.storeGenerated(m_form, html, chart, &error)) reportArchiveFault(error);
}

void ArchiveWiring::storeEdited(const QString& html) {
    QString error;
    if (!m_session.storeEdited(html, &error)) reportArchiveFault(error);
}

void ArchiveWiring::cmdPatients_Click() {
    if (!m_archiveWindow) {
        m_archiveWindow =
            new frmArchive([this](QString* error) { return m_session.archive(error); }, &m_window);
        connect(m_archiveWindow, &frmArchive::examinationChosen, this, [this](const QString& id) {
            if (openReview(id)) m_archiveWindow->close();
        });
    }
    m_archiveWindow->show();
    m_archiveWindow->raise();
    m_archiveWindow->activateWindow();
}

bool ArchiveWiring::openReview(const QString& examId) {
    QString error;
    Archive* archive = m_session.archive(&error);
    if (!archive) {
        reportArchiveFault(error);
        return false;
    }
    const std::optional<Examination> stored = archive->load(examId);
    if (!stored) {
        reportArchiveFault(archive->lastError().message);
        return false;
    }
    // Scanning stops and stays off while a stored examination is on the screen.
    if (m_form.cmdStartComm->text() == QLatin1String("&Stop Scan")) m_form.stopScan();
    m_form.bComm_Loop = false;
    m_form.cmdStartComm->setEnabled(false);
    m_form.cmdFREEZEDE->setEnabled(false);
    if (!m_review) m_portOpenedBeforeReview = m_form.bPortOpened;
    m_review = stored;

    // The pass recomputes everything from the stored entries; what it gets is compared with what
    // was stored, and the window then shows the stored examination with the differences listed.
    showExamination(m_form, *stored);
    for (int side = 0; side < 2; ++side)
        showRecordedLens(m_form, side, stored->lens[size_t(side)].lensModel);
    lookUpOtherEye(false); // the pass below compares with the other eye as of that day
    m_form.bPortOpened = true;
    m_form.calcAvgSD();
    m_differences = resultDifferences(*stored, captureExamination(m_form));
    showExamination(m_form, *stored);
    showStoredTrace();
    m_eyeCaption = m_form.cmdEye->text();
    m_session.beginReview(*stored);

    const QString title = reviewTitle(stored->takenAt);
    m_window.setWindowTitle(QStringLiteral("%1 - %2").arg(QString::fromLatin1(kMainCaption), title));
    lblReview->setText(title);
    if (m_differences.isEmpty()) {
        lblReviewDiff->setText(QStringLiteral("Recomputed today: the same results."));
        lblReviewDiff->setToolTip(QString());
        lblReviewDiff->setStyleSheet(QString());
    } else {
        lblReviewDiff->setText(m_differences.size() == 1
                                   ? QStringLiteral("Recomputed today: %1").arg(m_differences.front())
                                   : QStringLiteral("Recomputed today: %1 results differ (%2; ...)")
                                         .arg(m_differences.size())
                                         .arg(m_differences.front()));
        lblReviewDiff->setToolTip(
            QStringLiteral("Recomputed today, these differ from the stored examination:\n") +
            m_differences.join(QLatin1Char('\n')));
        lblReviewDiff->setStyleSheet(QStringLiteral("color: rgb(171, 16, 44); font-weight: bold;"));
    }
    fraReview->show();
    fraReview->raise();
    return true;
}

void ArchiveWiring::showStoredTrace() {
    // The chart shows nothing of the examination that was on the screen before: the first stored
    // reading's trace, or an empty chart.
    for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r) {
        if (!m_form.fgBR->textMatrix(r, readings::kDataCol).trimmed().isEmpty()) {
            disp_chart1(m_form, r);
            return;
        }
    }
    clearChart(m_form);
}

void ArchiveWiring::clearExamination(bool keepPatient) {
    if (!keepPatient) {
        for (int i : {0, 1, 2, 17, 18, 19})
            m_form.txtFld[size_t(i)]->clear();
    }
    for (int i : {3, 4, 16})
        m_form.txtFld[size_t(i)]->clear();
    m_form.txtFld[6]->setText(QStringLiteral("0.00"));
    for (int i : {19, 24})
        m_form.lblName[size_t(i)]->setText(QStringLiteral("Emmetropia IOL :"));
    for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r)
        for (int c = readings::kAcdCol; c <= readings::kDataCol; ++c)
            m_form.fgBR->setTextMatrix(r, c, QString());
    m_form.lbl[4]->clear();
    m_form.txtALX->clear();
    m_form.iReadIdx = 0;
    m_form.iSelRow = 0;
    m_form.iStableCnt = 0;
    // The eye type's own velocities again, and every result recomputed from the emptied sheet.
    const QString eyeType = m_form.cmbFld[2]->currentText();
    m_form.cmbFld[2]->setCurrentIndex(-1);
    m_form.cmbFld[2]->setCurrentText(eyeType);
    const bool opened = m_form.bPortOpened;
    m_form.bPortOpened = true;
    m_form.calcAvgSD();
    m_form.bPortOpened = opened;
    clearChart(m_form);
}

void ArchiveWiring::closeReview(bool keepPatient) {
    if (!m_review) return;
    m_review.reset();
    m_differences.clear();
    m_form.bPortOpened = m_portOpenedBeforeReview;
    clearExamination(keepPatient);
    m_session.endExamination();
    fraReview->hide();
    m_window.setWindowTitle(QString::fromLatin1(kMainCaption));
    m_form.cmdStartComm->setEnabled(true);
    m_form.cmdFREEZEDE->setEnabled(true);
    m_eyeCaption = m_form.cmdEye->text();
    lookUpOtherEye();
}

} // namespace orvi

namespace orvi {

void ArchiveWiring::lookUpOtherEye(bool rerunPass) {
    std::optional<OtherEye> found;
    const QString patientId = m_form.txtFld[1]->text().trimmed();
    QString ignored; // without an archive there is simply no other eye to compare with
    Archive* archive = patientId.isEmpty() ? nullptr : m_session.archive(&ignored);
    if (archive) {
        const QDateTime reference = m_review ? m_review->takenAt : ui().now();
        const QString self = m_review ? m_review->id : QString();
        const auto other = archive->latestOtherEye(patientId, eyeCode(m_form.cmdEye->text()),
                                                   reference.addDays(-kOtherEyeDays), self);
        if (other && *other) {
            const ExaminationSummary& s = **other;
            OtherEye o;
            o.eye = s.eye;
            o.date = s.takenAt.toLocalTime().date();
            o.axialLength = std::isnan(s.axialLengthValue) ? 0.0 : s.axialLengthValue;
            o.meanK = std::isnan(s.meanKValue) ? 0.0 : s.meanKValue;
            o.pcPower = std::isnan(s.pcPowerValue) ? 0.0 : s.pcPowerValue;
            o.formula = s.formula;
            o.pcAConst = mGet_Double(s.pcAConst);
            found = o;
        }
    }
    const bool changed =
        found.has_value() != m_form.otherEye.has_value() ||
        (found &&
         (found->eye != m_form.otherEye->eye || found->date != m_form.otherEye->date ||
          found->axialLength != m_form.otherEye->axialLength || found->meanK != m_form.otherEye->meanK ||
          found->pcPower != m_form.otherEye->pcPower || found->formula != m_form.otherEye->formula ||
          found->pcAConst != m_form.otherEye->pcAConst));
    m_form.otherEye = found;
    if (changed && rerunPass) m_form.calcAvgSD();
}

} // namespace orvi
