/*
 * Tests the main window frmPatn and the Main entry point. They cover the controls' object names
 * and design-time properties, the starting captions and defaults, the clock label, the Enter key,
 * the web link, closing during a scan, and single-instance start-up. WindowTest builds one window
 * for each test. The Main tests make their own folder and recorder, because Main creates the
 * window itself.
 */
#include "app/frmpatn.h"
#include "platform/singleinstance.h"
#include "support/fakeserialport.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::RecordingUi;
using orvi::test::TempProgramFolder;

namespace {
// Members are built in declaration order, so folder and ui exist before the window is built, and f
// can bind only after window. Reordering these lines would build the window without its folder, or
// bind f to a null window.
class WindowTest : public ::testing::Test {
protected:
    TempProgramFolder folder;
    RecordingUi ui;
    std::unique_ptr<frmPatn> window = std::make_unique<frmPatn>();
    MainForm& f = window->form();
    // Looks a child up by objectName. Array controls are named as "txtFld(3)", and each such name
    // must lead to the same widget as the array slot.
    template <typename T> T* find(const QString& name) { return window->findChild<T*>(name); }
};
} // namespace

TEST_F(WindowTest, CaptionAndControlsAreAddressableByName) {
    EXPECT_EQ(window->windowTitle(), "QUELLIN Orvi - Ultrasound A-Scan");
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(find<QLineEdit>(QStringLiteral("txtFld(%1)").arg(i)), f.txtFld[size_t(i)]) << i;
    for (int i = 0; i < 38; ++i)
        EXPECT_EQ(find<QLabel>(QStringLiteral("lblName(%1)").arg(i)), f.lblName[size_t(i)]) << i;
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(find<QLabel>(QStringLiteral("lbl(%1)").arg(i)), f.lbl[size_t(i)]) << i;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(find<QLabel>(QStringLiteral("Label10(%1)").arg(i)), f.Label10[size_t(i)]) << i;
    // Only the cmbFld indices 2 and 5 are checked by name.
    for (const char* name : {"cmbFld(2)", "cmbFld(5)", "cmbPort", "cmbBaudRate", "cmbDataBit", "cmbStopBit", "cmbParity"})
        EXPECT_NE(find<QComboBox>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"fgBR", "fgIOL1(0)", "fgIOL1(1)"})
        EXPECT_NE(find<QWidget>(QString::fromLatin1(name)), nullptr) << name;
    for (const char* name : {"FraPCIOL(0)", "FraPCIOL(1)", "FraGraph", "FraCommunicationSettings", "fraMain",
                             "Picture1", "Picture2", "lblFld(0)", "lblFld(1)", "lblUnit(0)", "lblUnit(1)", "txtALX",
                             "lblStatus", "lblPos", "lblFS", "lblL", "lblH", "Label11", "txtCF", "txtHosp_Name",
                             "txtAddress", "txtDrName"})
        EXPECT_NE(find<QWidget>(QString::fromLatin1(name)), nullptr) << name;
}

// Indices 7 to 9 are not in the table, so their design is not checked. Tips are compared exactly,
// including their doubled and trailing spaces.
TEST_F(WindowTest, TextBoxesCarryTheirDesignedLimitsTipsAndTags) {
    struct FieldDesign {
        int index, maxLength;
        const char* tip;
        const char* tag;
    };
    const FieldDesign fields[] = {
        {0, 30, "Enter Patient Name", ""},
        {1, 10, "Enter Patient ID", ""},
        {2, 15, "Enter contact number of  Patient", ""},
        {3, 5, "Enter Keratometry reading K1 for selected eye in mm or diaptor", "dK1"},
        {4, 5, "Enter Keratometry reading K2 for selected eye in mm or diaptor", "dK2"},
        {5, 5, "", ""},
        {6, 5, "Enter Desired Refraction +/-", "dDr"},
        {10, 5, "Enter A-Constant of PC IOL ", ""},
        {11, 5, "Enter ACD-Constant of PC IOL ", ""},
        {12, 5, "Enter Surgeon Factor of PC IOL ", ""},
        {13, 5, "Enter Surgeon Factor of AC IOL ", ""},
        {14, 5, "Enter ACD-Constant of AC IOL ", ""},
        {15, 5, "Enter A-Constant of AC IOL ", ""},
        {16, 86, "Enter any Impression/Notes or Comments", ""},
        {17, 3, "Enter Patient Age", ""},
        {18, 30, "Enter any Reference", ""},
        {19, 30, "Enter Patient Place/address", ""},
    };
    for (const FieldDesign& s : fields) {
        QLineEdit* e = f.txtFld[size_t(s.index)];
        EXPECT_EQ(e->maxLength(), s.maxLength) << s.index;
        EXPECT_EQ(e->toolTip(), QString::fromLatin1(s.tip)) << s.index;
        // Tag is a dynamic property, and a field without one reads back as an empty string.
        EXPECT_EQ(e->property("Tag").toString(), QString::fromLatin1(s.tag)) << s.index;
    }
}

TEST_F(WindowTest, StartsWithTheDesignedCaptionsAndDefaults) {
    const std::pair<QPushButton*, const char*> buttons[] = {
        {f.cmdStartComm, "&Start Scan"}, {f.cmdFREEZEDE, "&Freeze"},     {f.cmdAUTOMAN, "&Auto"},
        {f.cmdIMMCONTAC, "Contact &ON"}, {f.cmdContOnOff, "&Contineous ON"}, {f.cmdGenerateReport, "&Generate Report/Save"},
        {f.cmdSettings, "S&ettings"},    {f.cmdCalculate, "Calculate"},   {f.cmdEye, "&Right(OD)"},
        {f.cmdSex, "Ma&le"},             {f.cmdCommand1, "Command1"},
    };
    for (const auto& [b, caption] : buttons)
        EXPECT_EQ(b->text(), QString::fromLatin1(caption));
    EXPECT_EQ(f.cmbFld[2]->currentText(), "Dense Cat");
    EXPECT_EQ(f.cmbFld[5]->currentText(), "REGRESSION EMM/AMMETROPIA");
    // The desired-refraction box, index 6, starts at "0.00", unlike the other text boxes.
    EXPECT_EQ(f.txtFld[6]->text(), "0.00");
    EXPECT_EQ(f.txtFld[0]->text(), "");
    EXPECT_EQ(f.txtALX->text(), "") << "the pass runs from start-up and leaves the empty box empty";
    EXPECT_EQ(f.lbl[8]->text(), "00.00");
    EXPECT_EQ(f.cmbPort->currentText(), "1");
    EXPECT_EQ(f.cmbPort->count(), 20);
    EXPECT_EQ(f.cmbBaudRate->currentText(), "115200");
    EXPECT_EQ(f.cmbDataBit->currentText(), "8");
    EXPECT_EQ(f.cmbStopBit->currentText(), "1");
    EXPECT_EQ(f.cmbParity->currentText(), "NONE");
    EXPECT_EQ(f.txtCF->text(), "");
    EXPECT_EQ(f.dCalibOffset, 0.0);
    EXPECT_EQ(f.lblStatus->text(), "COMM Close");
    EXPECT_EQ(f.lblFld[0]->text(), "00.00");
    EXPECT_TRUE(f.Picture2->isHidden());
    EXPECT_TRUE(f.FraCommunicationSettings->isHidden());
    // Geometry is compared in twips as twipsGeometry reports it, not in pixels.
    EXPECT_EQ(twipsGeometry(f.Picture1), QRect(45, 180, 5025, 3270));
    EXPECT_EQ(twipsGeometry(f.FraGraph), QRect(90, 3135, 5130, 3510));
    // In the fgBR grid, only the checked cell at row 11, column 3 is bold orange; the cell above
    // it is plain.
    const CellStyle avg = f.fgBR->cellStyle(11, 3);
    EXPECT_EQ(avg.fore, QColor(248, 98, 7));
    EXPECT_TRUE(avg.bold);
    EXPECT_FALSE(f.fgBR->cellStyle(10, 3).bold);
    // Of the three timers, only Timer3 runs from start-up.
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_FALSE(f.Timer2->isActive());
    EXPECT_TRUE(f.Timer3->isActive());
    EXPECT_TRUE(ui.messages.empty()) << ui.texts().join("|").toStdString();
}

// The format is weekday, comma, then "dd MMM yyyy", then a zero-padded 12-hour time with lowercase
// am/pm. So 16:31 gives "04:31 pm", 00:05 gives "12:05 am" and noon gives "12:00 pm".
TEST(Clock, ShowsWeekdayDateAndTwelveHourTime) {
    const std::pair<QDateTime, const char*> cases[] = {
        {QDateTime(QDate(2026, 12, 5), QTime(16, 31, 42)), "Saturday,05 Dec 2026 04:31:42 pm"},
        {QDateTime(QDate(2027, 1, 3), QTime(0, 5, 9)), "Sunday,03 Jan 2027 12:05:09 am"},
        {QDateTime(QDate(2026, 6, 30), QTime(12, 0, 0)), "Tuesday,30 Jun 2026 12:00:00 pm"},
    };
    for (const auto& [t, text] : cases)
        EXPECT_EQ(frmPatn::clockText(t), QString::fromLatin1(text));
}

TEST_F(WindowTest, ClockLabelFollowsTheClock) {
    // Setting ui.clock fixes the time that Timer3_Timer formats, so the label can be compared with
    // an exact text.
    ui.clock = QDateTime(QDate(2026, 12, 5), QTime(16, 31, 42));
    window->Timer3_Timer();
    EXPECT_EQ(f.lbl[11]->text(), "Saturday,05 Dec 2026 04:31:42 pm");
}

TEST_F(WindowTest, EnterMovesTheFocusOnAndIsNotSwallowed) {
    // The window must be shown and active before focus can be set and checked.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    QApplication::setActiveWindow(window.get());
    f.txtFld[0]->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), f.txtFld[0]);
    int returns = 0;
    QObject::connect(f.txtFld[0], &QLineEdit::returnPressed, [&] { ++returns; });
    QTest::keyClick(f.txtFld[0], Qt::Key_Return);
    // Enter sends exactly one "{TAB}", and returnPressed still fires, so the key is passed on as
    // well as acted on.
    EXPECT_EQ(ui.sentKeys, QStringList{QStringLiteral("{TAB}")});
    EXPECT_EQ(returns, 1);
    QTest::keyClick(f.txtFld[0], Qt::Key_A);
    EXPECT_EQ(ui.sentKeys.size(), 1) << "other keys send nothing";
}

TEST_F(WindowTest, WebLinkOpensTheMakersAddress) {
    QTest::mouseClick(f.lblWwwQuellin, Qt::LeftButton);
    ASSERT_EQ(ui.openedUrls.size(), 1);
    EXPECT_TRUE(ui.openedUrls[0].contains(QString::fromLatin1(kMakerWeb)));
}

TEST_F(WindowTest, ClosingEndsTheProgramEvenMidScan) {
    // The form takes ownership of the fake port. The raw pointer stays usable while the window
    // lives, and lets the test count writes afterwards.
    auto fake = std::make_unique<orvi::test::FakeSerialPort>();
    orvi::test::FakeSerialPort* port = fake.get();
    f.setSerialPort(std::move(fake));
    window->show();
    QTest::mouseClick(f.cmdStartComm, Qt::LeftButton);
    ASSERT_EQ(f.cmdStartComm->text(), "&Stop Scan");
    // The close is queued to run inside the event loop that exec starts below, while the scan is
    // running.
    QTimer::singleShot(100, window.get(), [this] { window->close(); });
    QTimer guard;
    guard.setSingleShot(true);
    // If closing fails to end the loop, this guard ends it after 5 s with code 99, so a hang
    // becomes a failure.
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(5000);
    EXPECT_EQ(QApplication::exec(), 0) << "closing the window ends the event loop";
    EXPECT_GT(port->writes.size(), 0) << "the scan was running";
    EXPECT_FALSE(f.Timer1->isActive());
    EXPECT_FALSE(f.Timer2->isActive());
}

TEST(Main, RefusesASecondCopy) {
    TempProgramFolder folder;
    RecordingUi ui;
    // Holding the lock under the same key makes Main refuse: it returns null and shows one plain
    // OK message with no icon and no title.
    SingleInstance running(instanceKey());
    ASSERT_TRUE(running.acquire());
    EXPECT_EQ(Main(), nullptr);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].text, "The program is already running!");
    EXPECT_EQ(ui.messages[0].buttons, MsgButtons::Ok);
    EXPECT_EQ(ui.messages[0].icon, MsgIcon::None);
    EXPECT_TRUE(ui.messages[0].title.isEmpty());
}

TEST(Main, FirstCopyShowsTheWindowAndHoldsTheLock) {
    TempProgramFolder folder;
    RecordingUi ui;
    auto w = Main();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    // A second holder cannot take the lock while the window exists, and can once the window is
    // destroyed.
    SingleInstance second(instanceKey());
    EXPECT_FALSE(second.acquire());
    w.reset();
    EXPECT_TRUE(second.acquire()) << "the lock goes with the window";
}
