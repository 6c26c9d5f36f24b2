// Drives one kind of file save of the real window over and over, so that scripts/kill-test.sh
// can kill it with SIGKILL at random moments, and then tells whether the file left behind is a
// complete version. Every version v of a file has its own known content, so a torn or mixed
// file is recognised byte for byte.
//
//   orvi-killsave init  KIND FOLDER              writes version 0
//   orvi-killsave save  KIND FOLDER FIRST COUNT  prints "ready", then saves FIRST, FIRST+1, ...
//                                                through the window, printing each version once
//                                                it is saved
//   orvi-killsave check KIND FOLDER              prints the version the file holds; exit 1 when
//                                                it holds no complete version
//
// A kind is one entry of kKinds: its file, its version-0 writer, one save through the window,
// and the version check. The report and the named copy of a report get theirs when they land.
#include "app/frmpatn.h"
#include "app/settingspanel.h"
#include "common/numbers.h"
#include "common/programfolder.h"
#include "common/uiservices.h"
#include "model/commsett.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <cstdio>
#include <cstring>
#include <unistd.h>

using namespace orvi;

namespace {

// Message boxes would wait for a click; a save that reports a fault is written to stderr.
class ConsoleUi final : public UiServices {
  public:
    MsgResult messageBox(const QString& text, const QString&, MsgButtons, MsgIcon) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        ++messages;
        return MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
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

// ---- the kinds ---------------------------------------------------------------------------------

struct Kind {
    const char* name;
    const char* fileName;
    QByteArray (*bytes)(int version);
    void (*save)(MainForm& form, int version);
    int (*version)(const QByteArray& bytes);
};

const Kind kKinds[] = {
    {"settings", kCommSettFileName, settingsBytes, saveSettings, settingsVersion},
};

void say(const QByteArray& line) {
    // Unbuffered: whatever was printed before the kill has reached the script.
    const QByteArray l = line + '\n';
    [[maybe_unused]] const ssize_t n = ::write(STDOUT_FILENO, l.constData(), size_t(l.size()));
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
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    ConsoleUi console;
    setUi(&console);
    setProgramFolder(QString::fromLocal8Bit(argv[3]));
    const QString path = programFile(QString::fromLatin1(kind->fileName));
    const QByteArray mode(argv[1]);

    if (mode == "init") {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(kind->bytes(0)) < 0) return 1;
        return 0;
    }
    if (mode == "check") {
        QFile f(path);
        const int v = f.open(QIODevice::ReadOnly) ? kind->version(f.readAll()) : -1;
        say(QByteArray::number(v));
        return v >= 0 ? 0 : 1;
    }
    if (mode == "save" && argc == 6) {
        const int first = std::atoi(argv[4]);
        const int count = std::atoi(argv[5]);
        frmPatn window; // loads the file as at every start
        say("ready");
        for (int v = first; v < first + count; ++v) {
            kind->save(window.form(), v);
            if (console.messages > 0) return 1;
            say(QByteArray::number(v));
        }
        return 0;
    }
    return usage();
}
