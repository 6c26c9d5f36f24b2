// The window driven through the keyboard and mouse as an operator does: real key events into the
// readings grid and its cell editor, the lists of the settings panel and the selection lists,
// with the real key sending behind the Enter key.
#include "app/frmpatn.h"
#include "model/tablegrid.h"
#include "model/uiservices_qt.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::TempProgramFolder;

// PrintTo sits in Qt's namespace so googletest finds it by argument-dependent lookup and prints
// QString values quoted in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

// Records message boxes like the tests' usual services, but sends keys for real, so Enter moves
// the focus the way it does in the running program.
class KeySendingUi final : public UiServices {
  public:
    // Registers itself through setUi for its lifetime and unregisters in the destructor. It must
    // therefore outlive the window, which is why the fixture declares it before the window.
    KeySendingUi() { setUi(this); }
    ~KeySendingUi() override { setUi(nullptr); }
    // Every message box answers Ok at once and only records its text. The tests then assert that
    // the list stayed empty.
    MsgResult messageBox(const QString& text, const QString&, MsgButtons, MsgIcon) override {
        messages << text;
        return MsgResult::Ok;
    }
    void beep() override {}
    // Key sending is forwarded to the real Qt services. This is why the Tab that Enter sends
    // actually arrives at the focused widget, unlike with the recording services.
    void sendKeys(const QString& keys) override { m_real.sendKeys(keys); }
    // Opening links and starting programs report success without doing anything, so no test leaves
    // the process.
    bool openUrl(const QString&) override { return true; }
    bool startProgram(const QString&, const QStringList&) override { return true; }
    QDateTime now() override { return QDateTime::currentDateTime(); }

    QStringList messages;

  private:
    QtUiServices m_real;
};

// Collects the warnings Qt prints while it lives.
class WarningCatcher {
  public:
    WarningCatcher() {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningCatcher::handler);
    }
    ~WarningCatcher() {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    QStringList warnings;

  private:
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& msg) {
        // Debug and info output is dropped. Warnings and worse are recorded, and the previous
        // handler is not called, so they are not printed while caught.
        if (s_current && type != QtDebugMsg && type != QtInfoMsg) s_current->warnings << msg;
    }
    static inline WarningCatcher* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
};

class KeyboardTest : public ::testing::Test {
  protected:
    // Shows the window, waits until it is exposed and makes it active, so real key events reach
    // the focused widget.
    KeyboardTest() {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        // The pass does nothing before the port was first opened; these tests want it to run.
        f.bPortOpened = true;
        // The original hook is copied into the lambda before the member is replaced. The wrapper
        // counts each pass and still calls the real one.
        const auto pass = f.hooks.calcAvgSD;
        f.hooks.calcAvgSD = [this, pass] {
            ++passes;
            pass();
        };
    }

    QTableWidget* table() const { return static_cast<TableGrid*>(f.fgBR)->widget(); }
    // editing() checks visibility rather than existence, because a closed editor can remain a
    // child until its deferred deletion.
    QLineEdit* cellEditor() const { return table()->findChild<QLineEdit*>(); }
    bool editing() const {
        for (QLineEdit* e : table()->findChildren<QLineEdit*>())
            if (e->isVisible()) return true;
        return false;
    }
    // Focuses the table, makes the cell current and presses F2 to open the editor as a user would.
    // Returns null when no visible editor appeared.
    QLineEdit* openEditor(int row, int col) {
        table()->setFocus();
        f.fgBR->setCurrent(row, col);
        QTest::keyClick(table(), Qt::Key_F2);
        QLineEdit* e = cellEditor();
        return e && e->isVisible() ? e : nullptr;
    }
    // Delivers what is queued (the Tab that Enter sends, queued commits and deletions).
    static void settle() {
        // Three rounds deliver events posted while handling the previous round, such as the Tab
        // that Enter sends and the commit it causes. processEvents does not deliver deferred
        // deletions outside the event loop, so they are sent explicitly.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Chooses an item of a list through its popup, as a mouse or keyboard user does.
    static void chooseInPopup(QComboBox* box, const QString& text) {
        box->showPopup();
        QAbstractItemView* view = box->view();
        // findText gives -1 for a text not in the list, which makes an invalid index. Callers pass
        // only list items.
        view->setCurrentIndex(box->model()->index(box->findText(text), 0));
        // Return in the popup commits the choice the way a user does. This differs from setting
        // the index in code, which the formula test counts separately.
        QTest::keyClick(view, Qt::Key_Return);
        settle();
    }

    TempProgramFolder folder;
    KeySendingUi ui;
    std::unique_ptr<frmPatn> window = std::make_unique<frmPatn>();
    MainForm& f = window->form();
    int passes = 0;
};

// ---------------------------------------------------------------- Enter in the readings grid

TEST_F(KeyboardTest, EnterInTheReadingsGridMovesTheFocusToTheNextControl) {
    table()->setFocus();
    f.fgBR->setCurrent(3, 2);
    ASSERT_EQ(QApplication::focusWidget(), table());
    // Enter in the grid is turned into a sent Tab. It only arrives after settling, and the current
    // cell stays where it was.
    QTest::keyClick(table(), Qt::Key_Return);
    settle();
    EXPECT_EQ(QApplication::focusWidget(), f.txtALX) << "the control after the grid";
    EXPECT_EQ(f.fgBR->row(), 3) << "the current cell stays";
    EXPECT_EQ(f.fgBR->col(), 2);

    // Tab itself leaves the grid too, as from any other control.
    table()->setFocus();
    // A real Tab is handled during the click itself, so no settling is needed before checking the
    // focus.
    QTest::keyClick(table(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), f.txtALX);
    EXPECT_EQ(f.fgBR->col(), 2);
}

TEST_F(KeyboardTest, EnterEndsACellEditCleanlyAndMovesOn) {
    WarningCatcher catcher;
    QLineEdit* editor = openEditor(2, 4);
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, QStringLiteral("23.45"));
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(f.fgBR->textMatrix(2, 4), "23.45");
    EXPECT_FALSE(editing()) << "no further cell is opened";
    EXPECT_EQ(QApplication::focusWidget(), f.txtALX);
    EXPECT_EQ(f.txtALX->text(), "23.45") << "the edited row's AL feeds the calculation";
    EXPECT_GE(passes, 1);
    // Ending an edit with Enter must leave no Qt warning behind and raise no message box.
    EXPECT_TRUE(catcher.warnings.isEmpty()) << catcher.warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('|')).toStdString();
}

// ---------------------------------------------------------------- the cell editor's key path

TEST_F(KeyboardTest, TypingIntoAReadingCellGoesThroughTheKeyFilter) {
    QLineEdit* editor = openEditor(1, 3);
    ASSERT_NE(editor, nullptr);
    // '1', '8', '.', '2' and '5' are taken; 'a', 'x' and ',' are refused. The final '5' would be a
    // third decimal and is refused too, leaving "18.25".
    QTest::keyClicks(editor, QStringLiteral("1a8x.2,55"));
    EXPECT_EQ(editor->text(), "18.25") << "letters and commas refused; two decimals at most";
    QTest::keyClick(editor, Qt::Key_Backspace);
    EXPECT_EQ(editor->text(), "18.2") << "Backspace is taken in a full cell too";
    QTest::keyClick(editor, Qt::Key_5);
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    EXPECT_EQ(f.fgBR->textMatrix(1, 3), "18.25");
}

// A reading cell takes a distance as the axial length box does, typed or pasted, so nothing but
// a number of the designed form reaches the averages or a formula. Typing over the selected
// reading replaces it.
TEST_F(KeyboardTest, AReadingCellTakesOnlyADistanceTypedOrPasted) {
    struct CellCase {
        const char* typed;
        const char* pasted;
        const char* cell; // row 3's AL once the edit is committed
        const char* avg;  // the AL average the pass then shows
    };
    // The readings average (23.10+23.20+23.45)/3 = 23.25. Typed "-24" loses its '-', giving 24.00
    // and an average of 70.30/3 = 23.43. Typed "1e308" keeps only "13": 'e' is refused, then a
    // third whole digit. That gives 13.00 and 59.30/3 = 19.77. A pasted text that typing would
    // refuse is refused whole, so 23.45 stays. "\b" first clears the selected reading.
    const CellCase cases[] = {
        {"nan", nullptr, "23.45", "23.25"},   {"inf", nullptr, "23.45", "23.25"},
        {"-24", nullptr, "24.00", "23.43"},   {"1e308", nullptr, "13.00", "19.77"},
        {nullptr, "inf", "23.45", "23.25"},   {nullptr, "nan", "23.45", "23.25"},
        {nullptr, "1e308", "23.45", "23.25"}, {nullptr, "24.1x", "23.45", "23.25"},
        {nullptr, "24.10", "24.10", "23.47"}, {"2", "4.1", "24.10", "23.47"},
        {"\b2n4", nullptr, "24.00", "23.43"},
    };
    for (const CellCase& c : cases) {
        const QString what = QString::fromLatin1(c.typed ? c.typed : "") + QStringLiteral(" | ") +
                             QString::fromLatin1(c.pasted ? c.pasted : "");
        const char* readings[] = {"23.10", "23.20", "23.45"};
        for (int r = 1; r <= 3; ++r)
            f.fgBR->setTextMatrix(r, 4, QString::fromLatin1(readings[r - 1]));
        // This flag is set on every round so the average is copied to txtALX, which the last check
        // compares.
        f.bAverageToALX = true;
        f.calcAvgSD();
        ASSERT_EQ(f.fgBR->textMatrix(11, 4), "23.25");

        QLineEdit* editor = openEditor(3, 4);
        ASSERT_NE(editor, nullptr) << what.toStdString();
        ASSERT_EQ(editor->selectedText(), "23.45") << "typing starts over the whole reading";
        if (c.typed) QTest::keyClicks(editor, QString::fromLatin1(c.typed));
        if (c.pasted) {
            QApplication::clipboard()->setText(QString::fromLatin1(c.pasted));
            QTest::keyClick(editor, Qt::Key_V, Qt::ControlModifier);
        }
        QTest::keyClick(editor, Qt::Key_Return);
        settle();
        EXPECT_EQ(f.fgBR->textMatrix(3, 4), c.cell) << what.toStdString();
        EXPECT_EQ(f.fgBR->textMatrix(11, 4), c.avg) << what.toStdString();
        EXPECT_EQ(f.txtALX->text(), c.avg) << what.toStdString();
    }
}

TEST_F(KeyboardTest, DeleteWorksWhileAReadingCellIsEdited) {
    f.fgBR->setTextMatrix(4, 4, QStringLiteral("23.45"));
    QLineEdit* editor = openEditor(4, 4);
    ASSERT_NE(editor, nullptr);
    ASSERT_EQ(editor->text(), "23.45");
    editor->setCursorPosition(0);
    // X11 attaches the control character DEL to the Delete key; the filter must not see it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier, QString(QChar(0x7f)));
    QCoreApplication::sendEvent(editor, &press);
    EXPECT_EQ(editor->text(), "3.45");
    QTest::keyClick(editor, Qt::Key_Delete);
    EXPECT_EQ(editor->text(), ".45");
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Home);
    QTest::keyClicks(editor, QStringLiteral("2"));
    // Traced from "23.45" with the cursor at 0: Delete gives "3.45" and Delete again gives ".45".
    // End and Backspace give ".4", then Home and "2" give "2.4".
    EXPECT_EQ(editor->text(), "2.4");
    QTest::keyClick(editor, Qt::Key_Return);
    settle();
    // The cell is compared as a number, so only the value is checked and not how the pass formats
    // it.
    EXPECT_DOUBLE_EQ(f.fgBR->textMatrix(4, 4).toDouble(), 2.4);
}

TEST_F(KeyboardTest, ControlCharactersStayFilteredSoPastingCannotBypassTheFilter) {
    QApplication::clipboard()->setText(QStringLiteral("abc"));
    QLineEdit* editor = openEditor(5, 4);
    ASSERT_NE(editor, nullptr);
    // X11 types Ctrl+V as the control character SYN; the filter refuses it, so nothing is pasted.
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QString(QChar(0x16)));
    QCoreApplication::sendEvent(editor, &paste);
    EXPECT_EQ(editor->text(), "");
    // Escape closes the editor so no open edit is left behind.
    QTest::keyClick(editor, Qt::Key_Escape);
    settle();
}

TEST_F(KeyboardTest, EscCancelsAnEditAndOutsideAnEditClearsTheReading) {
    const char* reading[] = {"3.10", "4.5", "15.20", "22.80", "0,1,2"};
    for (int c = 1; c <= 5; ++c)
        f.fgBR->setTextMatrix(6, c, QString::fromLatin1(reading[c - 1]));
    QLineEdit* editor = openEditor(6, 2);
    ASSERT_NE(editor, nullptr);
    const QString before = f.fgBR->textMatrix(6, 2); // as the pass formatted it
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, QStringLiteral("7"));
    ASSERT_NE(editor->text(), before);
    QTest::keyClick(editor, Qt::Key_Escape);
    EXPECT_EQ(f.fgBR->textMatrix(6, 2), before) << "Esc in the editor throws the typing away";
    settle();
    EXPECT_FALSE(editing());
    EXPECT_EQ(f.fgBR->textMatrix(6, 2), before);
    EXPECT_EQ(f.fgBR->textMatrix(6, 4), "22.80") << "and does not clear the reading";

    // Esc outside an edit clears all five cells of the current row and resets the stable count.
    // Starting the count at 4 shows that the reset happens.
    f.iStableCnt = 4;
    ASSERT_EQ(QApplication::focusWidget(), table());
    QTest::keyClick(table(), Qt::Key_Escape);
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(f.fgBR->textMatrix(6, c), "") << c;
    EXPECT_EQ(f.iStableCnt, 0);
}

// ---------------------------------------------------------------- settings lists

TEST_F(KeyboardTest, TypingIntoASettingsListNeverAddsAnItemAndTheSelectionFollowsTheText) {
    struct ListCase {
        QComboBox* box;
        const char* item;  // an item of the list, typed
        const char* other; // a text that is no item
    };
    // Opens the settings panel so its lists can take focus and keys.
    f.cmdSettings->click();
    const ListCase lists[] = {{f.cmbPort, "7", "77"},
                              {f.cmbBaudRate, "9600", "fast"},
                              {f.cmbDataBit, "7", "9"},
                              {f.cmbStopBit, "0", "2"},
                              {f.cmbParity, "EVEN", "MARK"}};
    for (const ListCase& c : lists) {
        const std::string name = c.box->objectName().toStdString();
        const int count = c.box->count();
        EXPECT_TRUE(c.box->isEditable()) << name;
        c.box->setFocus();
        c.box->lineEdit()->selectAll();
        QTest::keyClicks(c.box->lineEdit(), QString::fromLatin1(c.item));
        EXPECT_EQ(c.box->currentText(), c.item) << name;
        EXPECT_EQ(c.box->currentIndex(), c.box->findText(QString::fromLatin1(c.item))) << name;
        c.box->setFocus();
        c.box->lineEdit()->selectAll();
        QTest::keyClicks(c.box->lineEdit(), QString::fromLatin1(c.other));
        EXPECT_EQ(c.box->currentText(), c.other) << name;
        // A text that is no item must select nothing, rather than leave the previously matched
        // item selected.
        EXPECT_EQ(c.box->currentIndex(), -1) << name << ": no item is selected for a text that is none";
        QTest::keyClick(c.box->lineEdit(), Qt::Key_Return);
        settle();
        EXPECT_EQ(c.box->count(), count) << name << ": Enter adds nothing";
        EXPECT_EQ(c.box->currentText(), c.other) << name;
    }
}

TEST_F(KeyboardTest, SettingsLoadedFromTheFileSelectTheirItems) {
    f.cmbBaudRate->setCurrentText(QStringLiteral("9600"));
    f.cmbParity->setCurrentText(QStringLiteral("ODD"));
    f.cmbPort->setCurrentText(QStringLiteral("12"));
    f.cmdSettings->click();
    // Saving writes the settings into the temporary folder. The window constructed next reads them
    // back from there.
    f.cmdSave->click();
    ASSERT_TRUE(ui.messages.isEmpty()) << ui.messages.join(QLatin1Char('|')).toStdString();

    frmPatn second;
    MainForm& g = second.form();
    EXPECT_EQ(g.cmbBaudRate->currentText(), "9600");
    // Each loaded value must also select its item, not only show as text. The item counts show the
    // lists were not extended: 10 baud rates and 20 ports.
    EXPECT_EQ(g.cmbBaudRate->currentIndex(), g.cmbBaudRate->findText(QStringLiteral("9600")));
    EXPECT_EQ(g.cmbParity->currentIndex(), g.cmbParity->findText(QStringLiteral("ODD")));
    EXPECT_EQ(g.cmbPort->currentIndex(), g.cmbPort->findText(QStringLiteral("12")));
    EXPECT_EQ(g.cmbBaudRate->count(), 10);
    EXPECT_EQ(g.cmbPort->count(), 20);
}

// ---------------------------------------------------------------- selection lists and Calculate

TEST_F(KeyboardTest, ReChoosingManualEmptiesTheVelocities) {
    chooseInPopup(f.cmbFld[2], QStringLiteral("Manual"));
    ASSERT_TRUE(f.txtFld[9]->isEnabled());
    f.txtFld[7]->setText(QStringLiteral("1530"));
    f.txtFld[9]->setText(QStringLiteral("1600"));
    // Re-choosing Manual, although it is already shown, still empties both velocities and keeps
    // txtFld[9] enabled.
    chooseInPopup(f.cmbFld[2], QStringLiteral("Manual"));
    EXPECT_EQ(f.txtFld[7]->text(), "");
    EXPECT_EQ(f.txtFld[9]->text(), "");
    EXPECT_TRUE(f.txtFld[9]->isEnabled());

    // Choosing Aphakic fills its own values: txtFld[8] becomes 0 and txtFld[9] becomes 1532.
    chooseInPopup(f.cmbFld[2], QStringLiteral("Aphakic"));
    EXPECT_EQ(f.txtFld[8]->text(), "0");
    EXPECT_EQ(f.txtFld[9]->text(), "1532");
}

TEST_F(KeyboardTest, ChoosingAFormulaRunsThePassOnceAlsoWhenItIsAlreadyShown) {
    // Each of the four choices below must add exactly one pass, whether made in code, in the popup
    // or repeated.
    passes = 0;
    chooseInPopup(f.cmbFld[5], f.cmbFld[5]->currentText());
    EXPECT_EQ(passes, 1) << "re-choosing the formula shown";
    chooseInPopup(f.cmbFld[5], QStringLiteral("SRK/T"));
    EXPECT_EQ(passes, 2) << "choosing another formula runs the pass once, not twice";
    f.cmbFld[5]->setCurrentText(QStringLiteral("Holladay"));
    EXPECT_EQ(passes, 3) << "a selection made in code runs it as well";
    chooseInPopup(f.cmbFld[5], QStringLiteral("Holladay"));
    EXPECT_EQ(passes, 4) << "and a user's re-choice right after it still counts";
}

TEST_F(KeyboardTest, CalculateRunsTheRecalculationPass) {
    f.fgBR->setTextMatrix(1, 4, QStringLiteral("23.00"));
    f.fgBR->setTextMatrix(2, 4, QStringLiteral("24.00"));
    // Writing cells with setTextMatrix does not run the pass, so the AVG row still reads 0.00
    // here. One Calculate click then gives (23.00+24.00)/2 = 23.50.
    ASSERT_EQ(f.fgBR->textMatrix(11, 4), "0.00");
    passes = 0;
    QTest::mouseClick(f.cmdCalculate, Qt::LeftButton);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(f.fgBR->textMatrix(11, 4), "23.50");
}

} // namespace
