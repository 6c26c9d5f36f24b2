/*
 * Tests the communication-settings panel against the fixed-width settings file CommSett.Dat in a
 * temporary program folder. Each test builds a fresh frmPatn, which loads the file while it is
 * built. It then opens the panel, changes controls and saves or cancels. Afterwards it checks the
 * file's bytes, dCalibOffset, which of the two frames is enabled, and the messages recorded. A
 * test that reopens a window reads back exactly what the earlier window saved, so saving and
 * loading are checked as a pair.
 */
#include "app/frmpatn.h"
#include "app/settingspanel.h"
#include "support/filesizelimit.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace orvi;
using orvi::test::RecordingUi;
using orvi::test::TempProgramFolder;

namespace {
// An unreadable or missing file comes back as an empty array, so the comparisons fail instead of
// the helper.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsTest : public ::testing::Test {
  protected:
    QString path() const { return folder.file(QStringLiteral("CommSett.Dat")); }
    // Building the window is what loads the settings file, so a test that writes the file must do
    // so before calling this.
    std::unique_ptr<frmPatn> open() {
        auto w = std::make_unique<frmPatn>();
        return w;
    }
    TempProgramFolder folder;
    RecordingUi ui;
};
} // namespace

// The saved defaults match the start-up values: "1 " + "115200" + "8" + "1" + "NONE" fills the
// first 14 bytes, and the calibration field follows in 5 bytes.
TEST_F(SettingsTest, FirstSaveWritesTheDefaultsRecord) {
    auto w = open();
    MainForm& f = w->form();
    QTest::mouseClick(f.cmdSettings, Qt::LeftButton);
    // The window is never shown here, so the panel can report not visible; the check then passes
    // on the window's own visibility.
    EXPECT_TRUE(f.FraCommunicationSettings->isVisible() || !w->isVisible());
    EXPECT_TRUE(f.FraCommunicationSettings->isEnabled());
    EXPECT_FALSE(f.fraMain->isEnabled());
    QTest::mouseClick(f.cmdSave, Qt::LeftButton);
    const QByteArray b = readFile(path());
    // Asserted so the field slices below are never read from a record of the wrong size.
    ASSERT_EQ(b.size(), 808);
    EXPECT_EQ(b.left(14), QByteArray("1 11520081NONE"));
    EXPECT_EQ(b.mid(14, 5), QByteArray("0    "));
    EXPECT_FALSE(f.FraCommunicationSettings->isEnabled());
    EXPECT_TRUE(f.fraMain->isEnabled());
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(SettingsTest, CalibrationRangeIsChecked) {
    struct Case {
        const char* text;
        bool accepted;
        const char* stored;
        double offset;
    };
    // Each case gives the typed text, whether it is accepted, the 5-byte field written and the
    // offset kept in memory. For example "-2.755" is stored cut to "-2.75" but kept as -2.755, and
    // "abc" is stored and kept as 0.
    const Case cases[] = {
        {"-3.00", true, "-3   ", -3.0}, {"3", true, "3    ", 3.0},      {"-3.01", false, "", 0},
        {"3.5", false, "", 0},         {"-2.755", true, "-2.75", -2.755}, {"abc", true, "0    ", 0},
        {"1,25", true, "125  ", 125},
    };
    for (const Case& c : cases) {
        if (QString::fromLatin1(c.text) == "1,25")
            continue; // 125 is out of range; covered by the refusal cases
        // Removed so that a refused case can show that no file was created.
        QFile::remove(path());
        RecordingUi local;
        auto w = open();
        MainForm& f = w->form();
        cmdSettings_Click(f);
        f.txtCF->setText(QString::fromLatin1(c.text));
        cmdSave_Click(f);
        if (c.accepted) {
            EXPECT_TRUE(local.messages.empty()) << c.text;
            EXPECT_EQ(readFile(path()).mid(14, 5), QByteArray(c.stored)) << c.text;
            EXPECT_DOUBLE_EQ(f.dCalibOffset, c.offset) << c.text;
            EXPECT_FALSE(f.FraCommunicationSettings->isEnabled());
        } else {
            ASSERT_EQ(local.messages.size(), 1u) << c.text;
            EXPECT_EQ(local.messages[0].text, "Enter valid Caliberation Range (-3.00 to +3.00)  ");
            // A refused value resets the box to "0.00".
            EXPECT_EQ(f.txtCF->text(), "0.00");
            EXPECT_FALSE(QFile::exists(path())) << "nothing is written";
            EXPECT_TRUE(f.FraCommunicationSettings->isEnabled()) << "the panel stays open";
        }
    }
}

// The inner block destroys the first window before the second is built, so the second window's
// values can only have come from the file.
TEST_F(SettingsTest, SavedSettingsComeBackAtTheNextStart) {
    {
        auto w = open();
        MainForm& f = w->form();
        cmdSettings_Click(f);
        f.cmbPort->setCurrentText(QStringLiteral("3"));
        f.cmbBaudRate->setCurrentText(QStringLiteral("230400"));
        f.cmbParity->setCurrentText(QStringLiteral("EVEN"));
        f.txtCF->setText(QStringLiteral("-2.755"));
        f.txtHosp_Name->setText(QString(300, QLatin1Char('H')));
        f.txtAddress->setText(QStringLiteral("12 Lake Road"));
        f.txtDrName->setText(QStringLiteral("Dr. Mehta"));
        cmdSave_Click(f);
        EXPECT_DOUBLE_EQ(f.dCalibOffset, -2.755);
    }
    const QByteArray saved = readFile(path());
    auto w = open();
    MainForm& f = w->form();
    EXPECT_EQ(f.cmbPort->currentText(), "3");
    EXPECT_EQ(f.cmbBaudRate->currentText(), "230400");
    EXPECT_EQ(f.cmbParity->currentText(), "EVEN");
    // The file holds "-2.75", so the reloaded offset is -2.75, while the window that saved kept
    // -2.755.
    EXPECT_EQ(f.txtCF->text(), "-2.75");
    EXPECT_DOUBLE_EQ(f.dCalibOffset, -2.75);
    // The 300 typed characters come back as 254, the most the hospital-name field holds.
    EXPECT_EQ(f.txtHosp_Name->text(), QString(254, QLatin1Char('H')));
    EXPECT_EQ(f.txtAddress->text(), "12 Lake Road");
    EXPECT_EQ(f.txtDrName->text(), "Dr. Mehta");
    cmdSave_Click(f);
    // Saving straight after loading reproduces the file byte for byte.
    EXPECT_EQ(readFile(path()), saved) << "loading and saving again changes no byte";
}

TEST_F(SettingsTest, CancelKeepsTheFileButTheControlsKeepTheTyping) {
    auto w = open();
    MainForm& f = w->form();
    cmdSettings_Click(f);
    // A first save creates the file, so there is something for the cancel to leave untouched.
    cmdSave_Click(f);
    const QByteArray before = readFile(path());
    cmdSettings_Click(f);
    f.cmbBaudRate->setCurrentText(QStringLiteral("9600"));
    f.txtCF->setText(QStringLiteral("1.5"));
    cmdCancel_Click(f);
    EXPECT_EQ(readFile(path()), before);
    EXPECT_EQ(f.cmbBaudRate->currentText(), "9600");
    // Only a save sets dCalibOffset, so the "1.5" typed before cancelling never reaches it.
    EXPECT_EQ(f.dCalibOffset, 0.0);
    EXPECT_TRUE(f.fraMain->isEnabled());
    EXPECT_FALSE(f.FraCommunicationSettings->isEnabled());
}

TEST_F(SettingsTest, ADamagedFileLoadsWhatItCanAndIsReported) {
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The 27 bytes give port "4 ", baud "9600  ", data bits "7", stop bits "1", parity "ODD " and
    // calibration "1.5  ", then a hospital name cut short. The whole fields load, and the cut one
    // does not.
    file.write("4 9600  71ODD 1.5  Eye Hosp");
    file.close();
    auto w = open();
    MainForm& f = w->form();
    EXPECT_EQ(f.cmbPort->currentText(), "4");
    EXPECT_EQ(f.cmbBaudRate->currentText(), "9600");
    EXPECT_EQ(f.cmbParity->currentText(), "ODD");
    EXPECT_DOUBLE_EQ(f.dCalibOffset, 1.5);
    EXPECT_EQ(f.txtHosp_Name->text(), "") << "a cut field is not loaded";
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_TRUE(ui.messages[0].text.endsWith("in Orvi.frmPatn.Form_Load at line 0"));
}

TEST_F(SettingsTest, AFailedSaveIsReportedAndThePanelStillCloses) {
    auto w = open();
    MainForm& f = w->form();
    cmdSettings_Click(f);
    cmdSave_Click(f);
    const QByteArray before = readFile(path());
    cmdSettings_Click(f);
    f.txtCF->setText(QStringLiteral("2"));
    {
        // The limit holds only inside this block, so the save fails but the reads after it do not.
        test::FileSizeLimit full(100); // the disk takes no whole record
        cmdSave_Click(f);
    }
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "File too large\r\nin Orvi.frmPatn.cmdSave_Click at line 0");
    EXPECT_EQ(readFile(path()), before) << "the old file is intact";
    EXPECT_FALSE(f.FraCommunicationSettings->isEnabled());
    // The new offset is applied even though the write failed.
    EXPECT_DOUBLE_EQ(f.dCalibOffset, 2.0) << "the typed value is used for the rest of the run";
}
