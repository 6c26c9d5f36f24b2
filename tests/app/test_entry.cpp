// Typing keratometry and an axial length into the real window as a clinician does: focus by Tab,
// real key events through the window's filters, the real pass behind them, no scanner at all.
#include "app/frmpatn.h"
#include "display/chartrenderer.h"
#include "model/tablegrid.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <array>
#include <gtest/gtest.h>

using namespace orvi;
using orvi::test::RecordingUi;
using orvi::test::TempProgramFolder;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

class EntryTest : public ::testing::Test {
  protected:
    EntryTest() {
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
    }
    // Tabs into a box (which selects its text), types, and tabs on to the patient name.
    void typeInto(QLineEdit* box, const QString& keys) {
        enter(box);
        QTest::keyClicks(box, keys);
        leave();
    }
    void enter(QLineEdit* box) { box->setFocus(Qt::TabFocusReason); }
    void leave() { f.txtFld[0]->setFocus(Qt::TabFocusReason); }
    void paste(QLineEdit* box, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    }

    TempProgramFolder folder;
    RecordingUi ui;
    std::unique_ptr<frmPatn> window = std::make_unique<frmPatn>();
    MainForm& f = window->form();
};

TEST_F(EntryTest, KTypedOverTheOldValueIsTakenAndARefusedKeyBeeps) {
    typeInto(f.txtALX, QStringLiteral("23.40"));
    typeInto(f.txtFld[10], QStringLiteral("118.4"));
    typeInto(f.txtFld[3], QStringLiteral("43.5"));
    typeInto(f.txtFld[4], QStringLiteral("43.5"));
    ASSERT_EQ(f.txtFld[4]->text(), "43.50");
    ASSERT_EQ(f.lbl[8]->text(), "20.75");

    // The next patient's K2, typed over the selected "43.50", replaces it.
    enter(f.txtFld[4]);
    EXPECT_EQ(f.txtFld[4]->selectedText(), "43.50");
    const int beeps = ui.beeps;
    QTest::keyClicks(f.txtFld[4], QStringLiteral("44.25"));
    EXPECT_EQ(f.txtFld[4]->text(), "44.25");
    EXPECT_EQ(ui.beeps, beeps) << "nothing was refused";
    // A further digit would be a third decimal: refused, with a beep.
    QTest::keyClick(f.txtFld[4], Qt::Key_1);
    EXPECT_EQ(f.txtFld[4]->text(), "44.25");
    EXPECT_EQ(ui.beeps, beeps + 1);
    leave();
    EXPECT_EQ(f.lbl[5]->text(), "43.88");
    EXPECT_EQ(f.lbl[8]->text(), "20.41") << "the power follows the new K";

    // Two whole digits typed over a selection of the whole digits.
    enter(f.txtFld[3]);
    f.txtFld[3]->setSelection(0, 2);
    QTest::keyClicks(f.txtFld[3], QStringLiteral("42"));
    EXPECT_EQ(f.txtFld[3]->text(), "42.50");
}

TEST_F(EntryTest, APasteIntoAKBoxIsTakenOnlyWhenTypingItWouldHaveBeen) {
    typeInto(f.txtFld[3], QStringLiteral("43.5"));
    struct Case {
        const char* text;
        int selStart, selLength;
        const char* clip;
        bool taken;
    };
    const Case cases[] = {
        {"43.5", 0, 4, "44.25", true},                              // over the whole text
        {"43.5", 0, 4, "7.8", true},     {"43.5", 4, 0, "0", true}, // at the end: 43.50
        {"43.5", 0, 4, "44.2a", false},                             // a letter
        {"43.5", 0, 4, "-1", false},                                // a sign
        {"43.5", 0, 4, "44.255", false},                            // a third decimal
        {"55", 0, 0, "1.", false}, // "155" on the way to "1.55": a third whole digit
    };
    for (const Case& c : cases) {
        f.txtFld[3]->setText(QString::fromLatin1(c.text));
        enter(f.txtFld[3]);
        if (c.selLength > 0)
            f.txtFld[3]->setSelection(c.selStart, c.selLength);
        else
            f.txtFld[3]->setCursorPosition(c.selStart);
        const QString clip = QString::fromLatin1(c.clip);
        QString expected = QString::fromLatin1(c.text);
        if (c.taken) expected.replace(c.selStart, c.selLength, clip);
        const int beeps = ui.beeps;
        paste(f.txtFld[3], clip);
        EXPECT_EQ(f.txtFld[3]->text(), expected) << c.clip;
        EXPECT_EQ(ui.beeps, beeps + (c.taken ? 0 : 1)) << c.clip;
    }
}

TEST_F(EntryTest, ManualCalculationWithoutAScan) {
    ASSERT_FALSE(f.bPortOpened);
    // One K in dioptres is shown as dioptres at once; no power without the other K and an AL.
    typeInto(f.txtFld[3], QStringLiteral("43.5"));
    EXPECT_EQ(f.lblUnit[0]->text(), "D");
    typeInto(f.txtFld[10], QStringLiteral("118.4"));
    typeInto(f.txtFld[4], QStringLiteral("7.76"));
    EXPECT_EQ(f.lblUnit[1]->text(), "mm");
    EXPECT_EQ(f.lbl[8]->text(), "00.00") << "no axial length yet";
    EXPECT_EQ(f.lbl[2]->text(), "00.00");

    // The AL box selects its text when entered and takes only a number with two decimals.
    enter(f.txtALX);
    EXPECT_EQ(f.txtALX->selectedText(), f.txtALX->text());
    const int beeps = ui.beeps;
    QTest::keyClicks(f.txtALX, QStringLiteral("0.0023.40"));
    EXPECT_EQ(f.txtALX->text(), "0.00");
    EXPECT_EQ(ui.beeps, beeps + 5) << "2, 3, '.', 4 and 0 refused";
    for (const char* key : {"-", "a", "e", ",", " ", "+"}) {
        f.txtALX->selectAll();
        QTest::keyClicks(f.txtALX, QString::fromLatin1(key));
        EXPECT_EQ(f.txtALX->text(), "0.00") << key;
    }
    f.txtALX->selectAll();
    QTest::keyClicks(f.txtALX, QStringLiteral("123.4"));
    EXPECT_EQ(f.txtALX->text(), "12.4") << "two digits before the point";
    f.txtALX->selectAll();
    QTest::keyClicks(f.txtALX, QStringLiteral("23.4"));
    leave();
    EXPECT_EQ(f.txtALX->text(), "23.40");
    // K 43.5 D and 337.5 / 7.76 = 43.49 D average 43.50 D: regression 20.75 D at 23.40 mm.
    EXPECT_EQ(f.lbl[5]->text(), "43.50");
    EXPECT_EQ(f.lbl[8]->text(), "20.75");
    EXPECT_EQ(f.lbl[2]->text(), "11.34");

    // Rows of the empty readings grid hold no axial length to choose: clicking one (the AVG row
    // reads "0.00") leaves the typed one and its power alone.
    auto* table = static_cast<TableGrid*>(f.fgBR)->widget();
    for (int row : {11, 3, 1}) {
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                          table->visualRect(table->model()->index(row, 4)).center());
        ASSERT_EQ(f.fgBR->row(), row);
        EXPECT_EQ(f.txtALX->text(), "23.40") << "row " << row;
        EXPECT_EQ(f.sALXSource, kALXEntered) << "row " << row;
        EXPECT_EQ(f.lbl[8]->text(), "20.75") << "row " << row;
    }
}

TEST_F(EntryTest, TheChartCaptionShowsEveryAxialLengthTyped) {
    // The empty chart under a caption, as the window draws it.
    auto chartWith = [&](const QString& alx) {
        const QImage& shown = f.Picture1->image();
        QImage image(shown.size(), shown.format());
        ChartRenderer r(screenChartColors());
        r.drawBackground(image);
        const std::array<quint8, 501> rest{};
        r.drawTrace(image, rest.data(), int(rest.size()));
        r.drawCaption(image, alx);
        return image;
    };
    // Typed whole with two decimals, as the box shows it: the caption still follows.
    for (const char* typed : {"23.40", "23.45", "24.4", "22.10"}) {
        typeInto(f.txtALX, QString::fromLatin1(typed));
        const QString alx = f.txtALX->text();
        EXPECT_TRUE(f.Picture1->image() == chartWith(alx)) << "ALX : " << alx.toStdString();
    }
}

} // namespace
