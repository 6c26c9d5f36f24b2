// Drives one kind of file save of the real window over and over, so that scripts/kill-test.sh
// can kill it with SIGKILL at random moments, and then tells whether the file left behind is a
// complete version. Every version v of a file has its own known content, so a torn or mixed
// file is recognised byte for byte.
//
//   orvi-killsave init  KIND FOLDER              writes version 0
//   orvi-killsave save  KIND FOLDER FIRST COUNT  prints "ready", then saves FIRST, FIRST+1, ...
//                                                through the window, printing "begin v" before
//                                                and v once it is saved, and "rename FILE"
//                                                before each report file's rename
//   orvi-killsave check KIND FOLDER              prints the version the file holds; exit 1 when
//                                                it holds no complete version
//
// A kind is one entry of kKinds: its files, its version-0 writer, one save through the window,
// and the version check. "check" prints one version per file, in the order of the kind's files.
//
//   settings  the settings record
//   report    "Graph.bmp", "ascanReport.html" and the chart that text names, written by generating
//             the report
//   copy      the viewer's Save: the named copy "<name>.htm" and the chart it names
//
// A report version v carries "Kill version v" in the patient's notes and a chart filled with the
// colour v (red, green, blue = the three low bytes of v). The check of a report file finds its
// version in it, then makes version v again through the window in a scratch folder and compares
// byte for byte; it also demands a report text that ends in its closing </html> and a bitmap
// whose length matches its header and that decodes to the full picture.
#include "app/frmpatn.h"
#include "app/settingspanel.h"
#include "archive/capture.h"
#include "archive/sqlarchive.h"
#include "calc/calcpass.h"
#include "common/numbers.h"
#include "common/programfolder.h"
#include "common/uiservices.h"
#include "model/commsett.h"
#include "report/frmdhtml.h"
#include "report/reportfiles.h"
#include "report/reportgen.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace orvi;

namespace {

// Message boxes would wait for a click; a save that reports a fault is written to stderr.
class ConsoleUi final : public UiServices {
  public:
    MsgResult messageBox(const QString& text, const QString&, MsgButtons, MsgIcon) override {
        // The viewer's Save confirms every copy it wrote; that is no fault.
        if (text.startsWith(QStringLiteral("Report saved successfully "))) return MsgResult::Ok;
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++messages;
        return MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    // A fixed clock: the report's date and the copy's name are the same in every run.
    QDateTime now() override { return QDateTime(QDate(2026, 12, 5), QTime(16, 31, 42)); }
    int messages = 0;
};

// ---- the settings file -------------------------------------------------------------------------

const QByteArray kSettingsTail = "bytes beyond the record stay as they are\n";

struct SettingsTexts {
    QString port, baud, parity, cf, hospital, address, doctor;
};

SettingsTexts settingsTexts(int v) {
    const QString n = QStringLiteral("%1").arg(v, 6, 10, QLatin1Char('0'));
    const QChar fill(char16_t('A' + v % 26));
    return {QString::number(v % 20 + 1),
            v % 2 ? QStringLiteral("9600") : QStringLiteral("115200"),
            QStringList{QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")}.at(v % 3),
            shortestText(((v % 601) - 300) / 100.0),
            QStringLiteral("Hospital ") + n + QLatin1Char(' ') + QString(240, fill),
            QStringLiteral("Address ") + n + QLatin1Char(' ') + QString(200, fill),
            QStringLiteral("Dr ") + n};
}

QByteArray settingsBytes(int v) {
    const SettingsTexts t = settingsTexts(v);
    CommSettRecord r;
    r.sPort = CommSettRecord::fit(t.port, CommSettRecord::kPort);
    r.sBaud = CommSettRecord::fit(t.baud, CommSettRecord::kBaud);
    r.sDataBit = CommSettRecord::fit(QStringLiteral("8"), CommSettRecord::kDataBit);
    r.sStopBit = CommSettRecord::fit(QStringLiteral("1"), CommSettRecord::kStopBit);
    r.sParity = CommSettRecord::fit(t.parity, CommSettRecord::kParity);
    r.sCalFactor = CommSettRecord::fit(t.cf, CommSettRecord::kCalFactor);
    r.sHosp_Name = CommSettRecord::fit(t.hospital, CommSettRecord::kHospName);
    r.sAddress = CommSettRecord::fit(t.address, CommSettRecord::kAddress);
    r.sDr_Name = CommSettRecord::fit(t.doctor, CommSettRecord::kDrName);
    // The spare fields are written back as they were loaded.
    r.sSpare1 = "SPARE-ONE";
    r.sSpare2 = "SPARE-TWO";
    r.sSpare3 = "SPARE-3  ";
    return r.toBytes() + kSettingsTail;
}

void saveSettings(MainForm& form, int v) {
    const SettingsTexts t = settingsTexts(v);
    form.cmbPort->setCurrentText(t.port);
    form.cmbBaudRate->setCurrentText(t.baud);
    form.cmbDataBit->setCurrentText(QStringLiteral("8"));
    form.cmbStopBit->setCurrentText(QStringLiteral("1"));
    form.cmbParity->setCurrentText(t.parity);
    form.txtCF->setText(t.cf);
    form.txtHosp_Name->setText(t.hospital);
    form.txtAddress->setText(t.address);
    form.txtDrName->setText(t.doctor);
    cmdSettings_Click(form);
    cmdSave_Click(form);
}

int settingsVersion(const QByteArray& bytes) {
    const QByteArray hospital = bytes.mid(19 + 9, 6); // "Hospital " then the number
    bool ok = false;
    const int v = hospital.toInt(&ok);
    return ok && bytes == settingsBytes(v) ? v : -1;
}

// ---- the report and its named copy -------------------------------------------------------------

const QString kPatient = QStringLiteral("kill test");

QColor chartColour(int v) {
    return QColor((v >> 16) & 255, (v >> 8) & 255, v & 255);
}

void fillExamination(MainForm& f, int v) {
    f.txtFld[0]->setText(kPatient);
    // Every version is a save of one and the same examination, in every run of the helper.
    f.sExamination = QStringLiteral("kill-test");
    f.txtFld[1]->setText(QStringLiteral("P-0042"));
    f.txtFld[17]->setText(QStringLiteral("67"));
    f.txtFld[3]->setText(QStringLiteral("7.80"));
    f.txtFld[4]->setText(QStringLiteral("7.70"));
    f.txtFld[10]->setText(QStringLiteral("118.4"));
    f.txtFld[15]->setText(QStringLiteral("115.3"));
    f.txtFld[16]->setText(QStringLiteral("Kill version %1 ").arg(v) +
                          QString(2000, QChar(char16_t('a' + v % 26))));
    for (int r = 1; r <= 10; ++r) {
        const double d = 0.01 * (r % 3);
        f.fgBR->setTextMatrix(r, 1, format2(3.10 + d));
        f.fgBR->setTextMatrix(r, 2, format2(4.50 - d));
        f.fgBR->setTextMatrix(r, 3, format2(23.40 - 7.60));
        f.fgBR->setTextMatrix(r, 4, format2(23.40 + d));
    }
    QImage& chart = f.Picture2->image();
    chart.fill(chartColour(v));
    QPainter p(&chart);
    p.setPen(Qt::black);
    p.drawLine(0, chart.height() - 10, chart.width() - 1, 10);
}

void saveReport(MainForm& form, int v) {
    fillExamination(form, v);
    form.cmdGenerateReport->click();
}

void saveCopy(MainForm& form, int v) {
    saveReport(form, v);
    if (frmDhtml* viewer = reportViewer()) {
        viewer->cmdSave->setEnabled(true);
        viewer->cmdSave->click();
    }
}

QString copyBase() {
    return reportBaseName(kPatient, QStringLiteral("OD"), QDate(2026, 12, 5));
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The chart a report text in folder names, by its file name; empty when the text names none.
QString chartNamedBy(const QString& folder, const QString& textName) {
    static const QRegularExpression img(QStringLiteral("<img\\b[^>]*?\\bsrc=([\"'])([^\"']*)\\1"),
                                        QRegularExpression::CaseInsensitiveOption);
    const QString html = QString::fromUtf8(readFile(QDir(folder).filePath(textName)));
    const QRegularExpressionMatch m = img.match(html);
    return m.hasMatch() ? QUrl(m.captured(2)).fileName() : QString();
}

// The version a report text or bitmap says it is, or -1 when it is not whole.
int htmlVersion(const QByteArray& bytes) {
    if (!bytes.trimmed().toLower().endsWith("</html>")) return -1;
    const qsizetype at = bytes.indexOf("Kill version ");
    if (at < 0) return -1;
    qsizetype end = at + 13;
    while (end < bytes.size() && std::isdigit(static_cast<unsigned char>(bytes[end])))
        ++end;
    bool ok = false;
    const int v = bytes.mid(at + 13, end - at - 13).toInt(&ok);
    return ok ? v : -1;
}

int bitmapVersion(const QByteArray& bytes) {
    if (bytes.size() < 54 || !bytes.startsWith("BM")) return -1;
    const auto u32 = [&](int at) {
        return quint32(quint8(bytes[at])) | quint32(quint8(bytes[at + 1])) << 8 |
               quint32(quint8(bytes[at + 2])) << 16 | quint32(quint8(bytes[at + 3])) << 24;
    };
    if (u32(2) != quint32(bytes.size())) return -1;
    QImage img;
    if (!img.loadFromData(bytes, "BMP") || img.isNull()) return -1;
    const QRgb c = img.pixel(0, 0);
    return qRed(c) << 16 | qGreen(c) << 8 | qBlue(c);
}

// ---- the archive -------------------------------------------------------------------------------

QByteArray sampleTrace(int v) {
    QByteArray t(501, '\0');
    for (int i = 0; i < t.size(); ++i)
        t[i] = char((i * 3 + v) % 256);
    return t;
}

// Version v is the examination of patient "K-v": the report's readings with a trace in every row,
// filed by the window's own archive step after the report is generated (the viewer is left out).
// The window computes lens powers only once K1, K2 and the AL are all entered: the constants are
// derived and the AL taken as the operator would, so every examination filed has its results.
void saveArchive(MainForm& form, int v) {
    fillExamination(form, v);
    form.txtFld[1]->setText(QStringLiteral("K-%1").arg(v));
    Calc_IOLConst(form);
    form.txtALX->setText(format2(23.40));
    CalcAvgSD(form);
    const QString trace = traceText(sampleTrace(v));
    for (int r = 1; r <= 10; ++r)
        form.fgBR->setTextMatrix(r, 5, trace);
    QString error;
    if (generateReport(form, &error))
        form.archiveReport();
    else
        ui().messageBox(error);
}

// The number of examinations 0..N the archive holds whole (every field of every one as saved),
// less one; -1 when the file fails its own integrity check or holds anything else.
int archiveVersion(const QString& folder) {
    const QString path = QDir(folder).filePath(QString::fromLatin1(kArchiveDefaultFile));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("integrity"));
        db.setDatabaseName(path);
        QSqlQuery q(db);
        const bool ok = db.open() && q.exec(QStringLiteral("PRAGMA integrity_check")) && q.next() &&
                        q.value(0).toString() == QLatin1String("ok");
        q.finish();
        db.close();
        if (!ok) {
            std::fprintf(stderr, "archive: integrity check failed\n");
            QSqlDatabase::removeDatabase(QStringLiteral("integrity"));
            return -1;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("integrity"));
    ArchiveError error;
    auto archive = SqlArchive::open(ArchiveSettings::sqliteFile(path), &error);
    if (!archive) {
        std::fprintf(stderr, "archive: %s\n", qPrintable(error.message));
        return -1;
    }
    const auto found = archive->find({QString(), QString(), QDate(), QDate(), 1000000});
    if (!found) return -1;
    std::vector<bool> seen(found->size(), false);
    for (const ExaminationSummary& s : *found) {
        const int v = s.patientId.mid(2).toInt();
        const auto e = archive->load(s.id);
        QSqlQuery rows(archive->database());
        rows.prepare(QStringLiteral("SELECT (SELECT COUNT(*) FROM reading WHERE version_id = ?), "
                                    "(SELECT COUNT(*) FROM result_row WHERE version_id = ?)"));
        rows.addBindValue(e ? e->versionId : QString());
        rows.addBindValue(e ? e->versionId : QString());
        bool whole = e && v >= 0 && size_t(v) < seen.size() && !seen[size_t(v)] && rows.exec() &&
                     rows.next() && rows.value(0).toInt() == 12 && rows.value(1).toInt() == 18 &&
                     e->notes.startsWith(QStringLiteral("Kill version %1 ").arg(v)) &&
                     e->reportHtml.contains(QStringLiteral("Kill version %1 ").arg(v)) &&
                     e->reportHtml.trimmed().endsWith(QStringLiteral("</html>"), Qt::CaseInsensitive) &&
                     e->chart.startsWith("BM") && e->lens[0].power != QStringLiteral("00.00") &&
                     e->lens[1].power != QStringLiteral("00.00") &&
                     e->lens[0].lensModel == QStringLiteral("constants typed") &&
                     e->average[3] == format2(23.41);
        for (int r = 0; whole && r < 10; ++r)
            whole = e->readings[size_t(r)].trace == sampleTrace(v) &&
                    e->readings[size_t(r)].al == format2(23.40 + 0.01 * ((r + 1) % 3));
        if (!whole) {
            std::fprintf(stderr, "archive: examination %s (%s) is not whole\n", qPrintable(s.id),
                         qPrintable(s.patientId));
            return -1;
        }
        seen[size_t(v)] = true;
    }
    return int(found->size()) - 1;
}

// ---- the kinds ---------------------------------------------------------------------------------

struct Kind {
    const char* name;
    // The files to check, in order; the last two are a report text and the chart it names.
    QStringList (*fileNames)(const QString& folder);
    void (*save)(MainForm& form, int version);
    // Settings: the exact bytes of each version. Reports: none; the files' versions are read
    // from them and compared with the same version made again in a scratch folder.
    QByteArray (*bytes)(int version);
    int (*version)(const QByteArray& bytes);
};

QStringList settingsFiles(const QString&) {
    return {QString::fromLatin1(kCommSettFileName)};
}
QStringList reportFiles(const QString& folder) {
    const QString text = QString::fromLatin1(kReportFile);
    return {QString::fromLatin1(kChartFile), text, chartNamedBy(folder, text)};
}
QStringList copyFiles(const QString& folder) {
    const QString text = copyBase() + QStringLiteral(".htm");
    return {text, chartNamedBy(folder, text)};
}
QStringList archiveFiles(const QString&) {
    return {QString::fromLatin1(kArchiveDefaultFile)};
}

const Kind kKinds[] = {
    {"settings", settingsFiles, saveSettings, settingsBytes, settingsVersion},
    {"report", reportFiles, saveReport, nullptr, nullptr},
    {"copy", copyFiles, saveCopy, nullptr, nullptr},
    {"archive", archiveFiles, saveArchive, nullptr, nullptr},
};

bool copyTemplate(const QString& folder) {
    const QString to = QDir(folder).filePath(QString::fromLatin1(kTemplateFile));
    return QFile::exists(to) || QFile::copy(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                                QString::fromLatin1(kTemplateFile),
                                            to);
}

// Saves version v of a report kind through a new window in folder, and gives the kind's files.
QList<QByteArray> makeVersion(const Kind& kind, const QString& folder, int v) {
    setProgramFolder(folder);
    QList<QByteArray> files;
    if (!copyTemplate(folder)) return files;
    {
        frmPatn window;
        kind.save(window.form(), v);
        delete reportViewer();
    }
    for (const QString& name : kind.fileNames(folder))
        files.push_back(readFile(QDir(folder).filePath(name)));
    return files;
}

void say(const QByteArray& line) {
    // Unbuffered: whatever was printed before the kill has reached the script.
    const QByteArray l = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, l.constData(), size_t(l.size()));
}

// The offscreen platform says on every report that it cannot raise the viewer; nothing else is
// dropped.
void quietRaise(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (text.contains(QStringLiteral("does not support raise()"))) return;
    std::fprintf(stderr, "%s%s\n", type == QtDebugMsg ? "" : "qt: ", qPrintable(text));
}

int usage() {
    std::fprintf(stderr, "usage: orvi-killsave init|save|check KIND FOLDER [FIRST COUNT]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const Kind* kind = nullptr;
    for (const Kind& k : kKinds)
        if (std::strcmp(k.name, argv[2]) == 0) kind = &k;
    if (!kind) return usage();
    qInstallMessageHandler(quietRaise);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ConsoleUi console;
    setUi(&console);
    setProgramFolder(QString::fromLocal8Bit(argv[3]));
    const QString folder = QString::fromLocal8Bit(argv[3]);
    const QStringList names = kind->fileNames(folder);
    const QByteArray mode(argv[1]);

    if (mode == "init") {
        if (!kind->bytes) {
            const QList<QByteArray> made = makeVersion(*kind, folder, 0);
            return made.size() == names.size() && console.messages == 0 ? 0 : 1;
        }
        QFile f(programFile(names.first()));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(kind->bytes(0)) < 0) return 1;
        return 0;
    }
    if (mode == "check") {
        if (std::strcmp(kind->name, "archive") == 0) {
            const int v = archiveVersion(folder);
            say(QByteArray::number(v));
            return v < 0 ? 1 : 0;
        }
        QByteArrayList out;
        bool whole = true;
        QTemporaryDir scratch;
        for (int i = 0; i < names.size(); ++i) {
            const QByteArray bytes = readFile(QDir(folder).filePath(names[i]));
            int v = -1;
            if (kind->bytes) {
                v = kind->version(bytes);
            } else {
                v = names[i].endsWith(QStringLiteral(".bmp")) ? bitmapVersion(bytes) : htmlVersion(bytes);
                if (v >= 0) {
                    const QString again = scratch.filePath(QString::number(v));
                    QDir().mkpath(again);
                    const QList<QByteArray> made = makeVersion(*kind, again, v);
                    if (made.size() != names.size() || made[i] != bytes) {
                        std::fprintf(stderr, "%s: not byte for byte version %d\n", qPrintable(names[i]), v);
                        v = -1;
                    }
                }
            }
            if (v < 0) whole = false;
            out.push_back(QByteArray::number(v));
        }
        say(out.join(' '));
        return whole ? 0 : 1;
    }
    if (mode == "save" && argc == 6) {
        const int first = std::atoi(argv[4]);
        const int count = std::atoi(argv[5]);
        frmPatn window; // loads the file as at every start
        // Every report file is announced just before its rename, so the script can tell a kill
        // that came when the files were written but not all of them renamed.
        setReportWriteInterruption([](const QString& path) {
            say("rename " + QFileInfo(path).fileName().toUtf8());
            return true;
        });
        say("ready");
        for (int v = first; v < first + count; ++v) {
            say("begin " + QByteArray::number(v));
            kind->save(window.form(), v);
            if (console.messages > 0) return 1;
            say(QByteArray::number(v));
        }
        return 0;
    }
    return usage();
}
