/*
 * Builds the main window's whole widget tree by hand at fixed positions and fills the indexed
 * control arrays and pointers that the MainForm exposes. Small helpers create each label, edit,
 * button, group and list, name it and place it as a child of its frame. MainForm owns root, and
 * through it every widget and timer. It also owns the grids, which are table widgets or in-memory
 * grids, chosen at construction. Two private helper classes keep the chart's caption line laid out
 * and wrap the findings text. The free functions after the constructor set edit and ALX texts,
 * show the calibration line, describe ALX sources and clear controls.
 */
#include "model/mainform.h"
#include "model/readingsgridlayout.h"

#include "common/numbers.h"
#include "model/memorygrid.h"
#include "model/tablegrid.h"
#include "platform/serialport.h"

#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalBlocker>
#include <QTextLayout>
#include <QUuid>
#include <algorithm>

namespace orvi {

// A negative index gives the plain name; otherwise the result is name(index). For example,
// controlName("txtFld", 3) gives "txtFld(3)" and controlName("lblL", -1) gives "lblL".
QString controlName(const char* name, int index) {
    return index < 0 ? QString::fromLatin1(name)
                     : QStringLiteral("%1(%2)").arg(QString::fromLatin1(name)).arg(index);
}

namespace {

// Each make helper creates its widget as a child of parent, so the parent's tree deletes it;
// callers keep only raw pointers.
QLabel* makeLabel(QWidget* parent, const QString& objectName, const QString& text, const QRect& r) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(objectName);
    l->setGeometry(r);
    return l;
}

// A maxLength of 0 or less leaves the line edit's default limit. The Tag property is always set,
// to an empty string when no tag is given.
QLineEdit* makeEdit(QWidget* parent, const QString& objectName, const QRect& r, int maxLength = 0,
                    const QString& tooltip = QString(), const QString& tag = QString()) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(objectName);
    e->setGeometry(r);
    if (maxLength > 0) e->setMaxLength(maxLength);
    if (!tooltip.isEmpty()) e->setToolTip(tooltip);
    e->setProperty("Tag", tag);
    return e;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption, const QRect& r,
                        const QString& tooltip = QString()) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(r);
    // With autoDefault off, the button does not take the default-button role when it gets focus.
    b->setAutoDefault(false);
    if (!tooltip.isEmpty()) b->setToolTip(tooltip);
    return b;
}

QGroupBox* makeGroup(QWidget* parent, const char* name, const QString& caption, const QRect& r) {
    auto* g = new QGroupBox(caption, parent);
    g->setObjectName(QString::fromLatin1(name));
    g->setGeometry(r);
    return g;
}

// An editable list shows any text, since the settings file may load any text into it; but typing
// never adds an item, and the selection follows the text shown: its item, or none.
void selectItemOfText(QComboBox* box, const QString& text) {
    // The search is exact and case-sensitive, so "com1" does not select an item "COM1". When no
    // item matches, the result is -1. An unchanged index returns at once, leaving the text and
    // caret alone.
    const int match = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (match == box->currentIndex()) return;
    QLineEdit* edit = box->lineEdit();
    // The caret is saved because changing the index rewrites the edit line. The signal blocker
    // stops currentIndexChanged, and the editTextChanged that would call this function again, from
    // firing.
    const int cursor = edit->cursorPosition();
    const QSignalBlocker quiet(box);
    box->setCurrentIndex(match);
    // Selecting no item empties the edit line; the text stays what was typed or loaded.
    if (edit->text() != text) {
        // Typing "96" into the baud list, for example, matches no item, so the index goes to -1
        // and the edit line is emptied; the text "96" and the caret after the 6 are then put back.
        edit->setText(text);
        edit->setCursorPosition(cursor);
    }
}

QComboBox* makeCombo(QWidget* parent, const QString& objectName, const QStringList& items, const QRect& r,
                     bool editable, const QString& tooltip = QString()) {
    auto* c = new QComboBox(parent);
    c->setObjectName(objectName);
    // In an editable list, NoInsert keeps Enter from adding the typed text as a new item, and
    // every text change re-runs selectItemOfText.
    c->setEditable(editable);
    if (editable) {
        c->setInsertPolicy(QComboBox::NoInsert);
        QObject::connect(c, &QComboBox::editTextChanged, c,
                         [c](const QString& text) { selectItemOfText(c, text); });
    }
    c->addItems(items);
    c->setGeometry(r);
    if (!tooltip.isEmpty()) c->setToolTip(tooltip);
    return c;
}

// Keeps the chart's hint and clock in the caption line of their frame: the hint after the
// caption "Graph :", the clock against the right edge, at every size of the frame.
class GraphCaptionLine final : public QObject {
  public:
    // Parented to the frame, so it is deleted with the frame. It watches the frame's events and
    // lays the two labels out once straight away.
    GraphCaptionLine(QGroupBox* frame, QLabel* hint, QLabel* clock)
        : QObject(frame), m_frame(frame), m_hint(hint), m_clock(clock) {
        frame->installEventFilter(this);
        place();
    }

    // Only the frame's resizes move the labels. Returning false lets every event go on to the
    // frame as usual.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_frame && event->type() == QEvent::Resize) place();
        return false;
    }

  private:
    void place() {
        // For example, a caption 40 pixels wide ends at 10 + 40 + 6 = 56. A frame 342 pixels wide
        // then puts the 160-pixel clock at x 176, so the hint spans x 56 to 172, a width of 116.
        const int height = QFontMetrics(m_hint->font()).height() + 1;
        const int captionEnd = 10 + QFontMetrics(m_frame->font()).horizontalAdvance(m_frame->title()) + 6;
        const int clockWidth = 160;
        // Both labels sit at y 0, on the frame's top line, one pixel taller than a line of the
        // hint's font.
        m_clock->setGeometry(m_frame->width() - 6 - clockWidth, 0, clockWidth, height);
        m_hint->setGeometry(captionEnd, 0, m_clock->x() - 4 - captionEnd, height);
    }

    QGroupBox* m_frame;
    QLabel* m_hint;
    QLabel* m_clock;
};

// A label whose text wraps at word boundaries over as many lines as its height holds. Text that
// would still need more lines ends the last one with an ellipsis, while text() keeps the whole
// line for whoever reads it.
class WrappedLabel final : public QLabel {
  public:
    using QLabel::QLabel;

  protected:
    // Lays the text out with word wrap at the contents width and draws each line itself rather
    // than through QLabel's own painting, so the height caps the number of lines.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = contentsRect();
        p.setPen(palette().color(QPalette::WindowText));
        const QFontMetrics fm = fontMetrics();
        const QString all = text();
        // At least one line is drawn even when the height is less than one line spacing. For
        // example, a contents height of 45 with a line spacing of 14 gives 45 / 14 = 3 lines.
        const int maxLines = std::max(1, r.height() / fm.lineSpacing());
        QTextLayout layout(all, font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        int y = r.top();
        for (int n = 0; n < maxLines; ++n) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(r.width());
            // more is true when text remains after this line. Only on the last allowed line does
            // it make the whole rest of the text, from this line's start, be elided to one width
            // with an ellipsis.
            const bool more = line.textStart() + line.textLength() < all.size();
            const QString shown = n == maxLines - 1 && more
                                      ? fm.elidedText(all.mid(line.textStart()), Qt::ElideRight, r.width())
                                      : all.mid(line.textStart(), line.textLength());
            // Each line's baseline is its top plus the ascent, and lines step down by the font's
            // line spacing rather than by the layout's own positions.
            p.drawText(QPoint(r.left(), y + fm.ascent()), shown);
            y += fm.lineSpacing();
        }
        layout.endLayout();
    }
};

} // namespace

// The controls exist before the examination id is made, and each window starts with a fresh random
// id.
MainForm::MainForm(GridKind gridKind) {
    createControls(gridKind);
    beginExamination();
}

void MainForm::beginExamination() {
    // Replaces the previous examination's id with a new UUID written without braces.
    sExamination = QUuid::createUuid().toString(QUuid::WithoutBraces);
}

MainForm::~MainForm() {
    // Grids first: a TableGrid's widget belongs to root.
    m_grids.clear();
    // Deleting root deletes every widget and timer created under it, which is why the grids
    // holding pointers into it are cleared first.
    delete root;
}

void MainForm::setSerialPort(std::unique_ptr<SerialPort> port) {
    // MSComm1 is a non-owning alias of the owned port and is refreshed on each call, so it always
    // matches m_port. A null port clears both.
    m_port = std::move(port);
    MSComm1 = m_port.get();
}

void MainForm::createControls(GridKind gridKind) {
    // root has no parent: MainForm deletes it in its destructor. fraMain covers the same 1016 x
    // 610, so the coordinates below are measured from root's corner.
    root = new QWidget();
    root->setObjectName(QStringLiteral("frmPatnClient"));
    root->resize(1016, 610);
    // The window was designed for an 8-point sans-serif face; fontconfig maps Arial to a
    // metric-compatible font where Arial itself is not installed.
    root->setFont(QFont(QStringLiteral("Arial"), 8));
    fraMain = new QWidget(root);
    fraMain->setObjectName(QStringLiteral("fraMain"));
    fraMain->setGeometry(0, 0, 1016, 610);

    // newGrid keeps ownership of every grid in m_grids and returns a raw pointer. A table grid's
    // widget goes under parent, while a memory grid has no widget. Every grid gets one fixed row.
    auto newGrid = [&](const QString& name, int rows, int cols, int fixedCols, QWidget* parent) -> Grid* {
        std::unique_ptr<Grid> g;
        if (gridKind == GridKind::Table)
            g = std::make_unique<TableGrid>(name, rows, cols, 1, fixedCols, parent);
        else
            g = std::make_unique<MemoryGrid>(rows, cols, 1, fixedCols);
        m_grids.push_back(std::move(g));
        return m_grids.back().get();
    };
    auto N = [](const char* n, int i = -1) { return controlName(n, i); };

    // ---------------- Patient Info ----------------
    fraPatient = makeGroup(fraMain, "fraPatient", QStringLiteral("Patient Info :"), QRect(6, 2, 342, 204));
    {
        QWidget* g = fraPatient;
        // lx and lw give the caption column, fx and fw the field column. Rows step down by 22, or
        // by 24 after the row of buttons, which are 2 pixels taller.
        const int lx = 8, lw = 62, fx = 72, fw = 262, h = 20;
        int y = 20;
        // Array indices do not follow screen order: the age box is txtFld[17] beside the ID's
        // txtFld[1], and Place (txtFld[19]) lies above Reference (txtFld[18]).
        lblName[0] = makeLabel(g, N("lblName", 0), QStringLiteral("Name :"), QRect(lx, y, lw, h));
        txtFld[0] =
            makeEdit(g, N("txtFld", 0), QRect(fx, y, fw, h), 30, QStringLiteral("Enter Patient Name"));
        y += 22;
        lblName[1] = makeLabel(g, N("lblName", 1), QStringLiteral("ID :"), QRect(lx, y, lw, h));
        txtFld[1] = makeEdit(g, N("txtFld", 1), QRect(fx, y, 100, h), 10, QStringLiteral("Enter Patient ID"));
        lblName[37] = makeLabel(g, N("lblName", 37), QStringLiteral("Age :"), QRect(182, y, 36, h));
        txtFld[17] =
            makeEdit(g, N("txtFld", 17), QRect(220, y, 40, h), 3, QStringLiteral("Enter Patient Age"));
        y += 22;
        lblName[7] = makeLabel(g, N("lblName", 7), QStringLiteral("Gender :"), QRect(lx, y, lw, h));
        // Gender and eye are buttons whose caption shows the value; the & marks the Alt shortcut
        // letter.
        cmdSex = makeButton(g, "cmdSex", QStringLiteral("Ma&le"), QRect(fx, y, 100, h + 2));
        lblName[6] = makeLabel(g, N("lblName", 6), QStringLiteral("Eye :"), QRect(182, y, 36, h));
        cmdEye = makeButton(g, "cmdEye", QStringLiteral("&Right(OD)"), QRect(220, y, 114, h + 2));
        y += 24;
        lblName[4] = makeLabel(g, N("lblName", 4), QStringLiteral("Tel. :"), QRect(lx, y, lw, h));
        txtFld[2] = makeEdit(g, N("txtFld", 2), QRect(fx, y, 140, h), 15,
                             QStringLiteral("Enter contact number of  Patient"));
        y += 22;
        lblName[3] = makeLabel(g, N("lblName", 3), QStringLiteral("Place :"), QRect(lx, y, lw, h));
        txtFld[19] = makeEdit(g, N("txtFld", 19), QRect(fx, y, fw, h), 30,
                              QStringLiteral("Enter Patient Place/address"));
        y += 22;
        lblName[2] = makeLabel(g, N("lblName", 2), QStringLiteral("Reference :"), QRect(lx, y, lw, h));
        txtFld[18] =
            makeEdit(g, N("txtFld", 18), QRect(fx, y, fw, h), 30, QStringLiteral("Enter any Reference"));
        y += 22;
        lblName[5] = makeLabel(g, N("lblName", 5), QStringLiteral("Type :"), QRect(lx, y, lw, h));
        cmbFld[2] = makeCombo(
            g, N("cmbFld", 2),
            {QStringLiteral("Normal"), QStringLiteral("Mid Cataract"), QStringLiteral("Moderate Cat"),
             QStringLiteral("Dense Cat"), QStringLiteral("Aphakic"), QStringLiteral("Pseudo(PMMA)"),
             QStringLiteral("Pseudo(Silicon)"), QStringLiteral("Pseudo(Acrylic)"), QStringLiteral("Manual")},
            QRect(fx, y, 160, h + 2), false,
            QStringLiteral("Select Patient Eye type to choose the velocity"));
        // Index -1 leaves the eye type blank until it is chosen.
        cmbFld[2]->setCurrentIndex(-1);
    }

    // ---------------- Patient IOL Info ----------------
    fraIOLInfo =
        makeGroup(fraMain, "fraIOLInfo", QStringLiteral("Patient IOL Info :"), QRect(354, 2, 294, 118));
    {
        QWidget* g = fraIOLInfo;
        lblName[8] = makeLabel(g, N("lblName", 8), QStringLiteral("K1 :"), QRect(8, 20, 50, 20));
        // K1 and K2 are capped at five characters and carry a Tag naming their value; their unit
        // labels start as mm.
        txtFld[3] = makeEdit(g, N("txtFld", 3), QRect(60, 20, 56, 20), 5,
                             QStringLiteral("Enter Keratometry reading K1 for selected eye in mm or diaptor"),
                             QStringLiteral("dK1"));
        lblUnit[0] = makeLabel(g, N("lblUnit", 0), QStringLiteral("mm"), QRect(120, 20, 24, 20));
        lblName[9] = makeLabel(g, N("lblName", 9), QStringLiteral("K2 :"), QRect(8, 44, 50, 20));
        txtFld[4] = makeEdit(g, N("txtFld", 4), QRect(60, 44, 56, 20), 5,
                             QStringLiteral("Enter Keratometry reading K2 for selected eye in mm or diaptor"),
                             QStringLiteral("dK2"));
        lblUnit[1] = makeLabel(g, N("lblUnit", 1), QStringLiteral("mm"), QRect(120, 44, 24, 20));
        lblName[30] = makeLabel(g, N("lblName", 30), QStringLiteral("K :"), QRect(150, 20, 24, 20));
        lbl[5] = makeLabel(g, N("lbl", 5), QStringLiteral("00.00"), QRect(176, 20, 60, 20));
        lbl[5]->hide();
        // No formula reads it, and its caption says so: the constants used are those of the
        // PC-IOL and AC-IOL frames. The longer caption moves the box to the right.
        lblName[10] =
            makeLabel(g, N("lblName", 10), QStringLiteral("IOL A (record only) :"), QRect(8, 68, 120, 20));
        // This box has no tooltip of its own: the explanation sits on its caption label.
        txtFld[5] = makeEdit(g, N("txtFld", 5), QRect(130, 68, 56, 20), 5);
        lblName[10]->setToolTip(
            QStringLiteral("A-constant of the patient's lens, for the record only: the "
                           "formulas use the A-constants of the PC-IOL and AC-IOL frames"));
        lblName[11] = makeLabel(g, N("lblName", 11), QStringLiteral("DR :"), QRect(8, 92, 50, 20));
        txtFld[6] = makeEdit(g, N("txtFld", 6), QRect(60, 92, 56, 20), 5,
                             QStringLiteral("Enter Desired Refraction +/-"), QStringLiteral("dDr"));
    }

    // ---------------- Velocity ----------------
    fraVelocity = makeGroup(fraMain, "fraVelocity", QStringLiteral("Velocity ( Mtr / Sec ) :"),
                            QRect(354, 122, 294, 84));
    {
        QWidget* g = fraVelocity;
        lblName[12] = makeLabel(g, N("lblName", 12), QStringLiteral("Vitreous :"), QRect(8, 18, 60, 20));
        txtFld[7] = makeEdit(g, N("txtFld", 7), QRect(70, 18, 60, 20), 5);
        lblName[13] = makeLabel(g, N("lblName", 13), QStringLiteral("Lens :"), QRect(8, 40, 60, 20));
        txtFld[8] = makeEdit(g, N("txtFld", 8), QRect(70, 40, 60, 20), 5);
        lblName[14] = makeLabel(g, N("lblName", 14), QStringLiteral("Average :"), QRect(8, 62, 60, 20));
        txtFld[9] = makeEdit(g, N("txtFld", 9), QRect(70, 62, 60, 20), 5);
        // The three velocity boxes are disabled, so they cannot be typed into.
        for (int i = 7; i <= 9; ++i)
            txtFld[size_t(i)]->setEnabled(false);
    }

    // ---------------- Graph ----------------
    FraGraph = makeGroup(fraMain, "FraGraph", QStringLiteral("Graph :"), QRect());
    // This frame and the two pictures are placed in twips, the other frames in pixels. Picture1
    // and Picture2 share one twips rectangle, so the hidden printable copy has the shown chart's
    // size.
    setTwipsGeometry(FraGraph, 90, 3135, 5130, 3510);
    // Zoomed, the frame lies over other groups and must hide them.
    FraGraph->setAutoFillBackground(true);
    Picture1 = new PictureBox(QStringLiteral("Picture1"), FraGraph);
    // Picture1, inside the frame, has a black background; Picture2, on fraMain, is white and
    // starts hidden.
    Picture1->setBackColor(Qt::black);
    setTwipsGeometry(Picture1, 45, 180, 5025, 3270);
    Picture1->setToolTip(QStringLiteral("Double Click to Zoom in / Out"));
    // The printable copy: same size, never shown.
    Picture2 = new PictureBox(QStringLiteral("Picture2"), fraMain);
    Picture2->setBackColor(Qt::white);
    setTwipsGeometry(Picture2, 45, 180, 5025, 3270);
    Picture2->hide();
    // The hint and the clock sit in the frame's caption line, beside "Graph :", and move with
    // the frame when the chart zooms. A smaller face lets both fit beside the caption.
    Label11 = makeLabel(FraGraph, N("Label11"), QStringLiteral("Double Click to Zoom in / Out"), QRect());
    // Both labels are created with empty geometry; GraphCaptionLine places them when it is made
    // and again at each resize of the frame.
    lbl[11] = makeLabel(FraGraph, N("lbl", 11), QString(), QRect());
    lbl[11]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    for (QLabel* l : {Label11, lbl[11]}) {
        l->setFont(QFont(QStringLiteral("Arial"), 7));
        // Painted over the frame's line like the caption itself.
        l->setAutoFillBackground(true);
    }
    // Not kept in a variable: the frame is its parent and deletes it.
    new GraphCaptionLine(FraGraph, Label11, lbl[11]);

    // ---------------- Biometry Result ----------------
    fraBiometry = makeGroup(fraMain, "fraBiometry", QStringLiteral("Biometry Result (in mm) :"),
                            QRect(354, 208, 300, 282));
    {
        QWidget* g = fraBiometry;
        // The settings below apply only to a table grid; for a memory grid the dynamic_cast gives
        // null and they are skipped.
        fgBR = newGrid(N("fgBR"), readings::kRows, readings::kCols, 1, g);
        if (auto* tg = dynamic_cast<TableGrid*>(fgBR)) {
            tg->widget()->setGeometry(4, 18, 292, 227);
            tg->widget()->setFont(QFont(QStringLiteral("Tahoma"), 7));
            tg->widget()->setToolTip(QStringLiteral(
                "Click Average line to select Average for calculation or click each line to review & "
                "select for calculation / Press ESC to delete/Re-measure"));
        }
        const char* headers[] = {"#", "ACD", "LT", "VIT", "AL", "Data"};
        // Column widths are in twips, for example 750 for each distance column and 390 for the
        // number column.
        const int widths[] = {390, 750, 750, 750, 750, 960};
        for (int c = 0; c < readings::kCols; ++c) {
            fgBR->setTextMatrix(readings::kHeaderRow, c, QString::fromLatin1(headers[c]));
            fgBR->setColWidthTwips(c, widths[c]);
        }
        // Each reading row shows its own row index as its number. The AVG and SD rows start at
        // 0.00 in every value column.
        for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r)
            fgBR->setTextMatrix(r, readings::kNumberCol, QString::number(r));
        fgBR->setTextMatrix(readings::kAvgRow, readings::kNumberCol, QStringLiteral("AVG"));
        fgBR->setTextMatrix(readings::kSdRow, readings::kNumberCol, QStringLiteral("SD"));
        for (int c = readings::kFirstValueCol; c <= readings::kLastValueCol; ++c) {
            fgBR->setTextMatrix(readings::kAvgRow, c, QStringLiteral("0.00"));
            fgBR->setTextMatrix(readings::kSdRow, c, QStringLiteral("0.00"));
        }
        lblL = makeLabel(g, N("lblL"), QStringLiteral("L"), QRect(8, 250, 14, 18));
        lblL->setToolTip(QStringLiteral("This Color Reading is Lowest"));
        lblH = makeLabel(g, N("lblH"), QStringLiteral("H"), QRect(26, 250, 14, 18));
        lblH->setToolTip(QStringLiteral("This Color Reading is Highest"));
        // L and H get their text colours through their palettes and share one bold font; their
        // tooltips name them the lowest and highest reading.
        QPalette pl = lblL->palette();
        pl.setColor(QPalette::WindowText, QColor(21, 106, 15));
        lblL->setPalette(pl);
        QPalette ph = lblH->palette();
        ph.setColor(QPalette::WindowText, QColor(171, 16, 44));
        lblH->setPalette(ph);
        QFont bold = lblL->font();
        bold.setBold(true);
        lblL->setFont(bold);
        lblH->setFont(bold);
        lblName[28] = makeLabel(g, N("lblName", 28), QStringLiteral("ALX :"), QRect(60, 250, 36, 18));
        // maxLength 0 leaves the ALX box without a length limit of its own.
        txtALX = makeEdit(g, N("txtALX"), QRect(98, 249, 64, 20), 0,
                          QStringLiteral("Enter here the Axial Length for manual calculation"));
        // The unit label is not stored; only its object name identifies it.
        makeLabel(g, QStringLiteral("lblALXUnit"), QStringLiteral("mm"), QRect(166, 250, 24, 18));
        lbl[4] = makeLabel(g, N("lbl", 4), QString(), QRect(196, 250, 60, 18));
        lblName[29] = makeLabel(g, N("lblName", 29), QString(), QRect(8, 272, 100, 18));
        lbl[6] = makeLabel(g, N("lbl", 6), QStringLiteral("00.00"), QRect(196, 272, 60, 18));
        lbl[6]->hide();
    }

    // ---------------- IOL Calculation ----------------
    fraIOLCalc =
        makeGroup(fraMain, "fraIOLCalc", QStringLiteral("IOL Calculation :"), QRect(654, 2, 356, 412));
    {
        QWidget* g = fraIOLCalc;
        lblName[15] = makeLabel(g, N("lblName", 15), QStringLiteral("Formulae :"), QRect(8, 20, 54, 22));
        cmbFld[5] = makeCombo(g, N("cmbFld", 5),
                              {QStringLiteral("REGRESSION EMM/AMMETROPIA"), QStringLiteral("SRK/T"),
                               QStringLiteral("Binkhorst II"), QStringLiteral("Holladay"),
                               QStringLiteral("Hoffer Q"), QStringLiteral("Haigis")},
                              QRect(62, 20, 210, 22), false,
                              QStringLiteral("Select Required formula for Calculation"));
        // No formula is selected at the start (index -1).
        cmbFld[5]->setCurrentIndex(-1);
        // The Compare button and both lens lists are not stored in fields; they are known only by
        // their object names, cmdCompare, cmbLens(0) and cmbLens(1).
        cmdCalculate = makeButton(g, "cmdCalculate", QStringLiteral("Calculate"), QRect(276, 19, 74, 24));
        // Every formula side by side, in the row under the formula list; the lens frames start
        // below it.
        makeButton(g, "cmdCompare", QStringLiteral("Compare"), QRect(276, 46, 74, 24),
                   QStringLiteral("Show every formula's IOL power side by side"));
        // The Lens choice of each lens, above its frame: a catalogue lens fills the frame's
        // constant boxes. The lists are filled from the catalogue once the window is wired.
        makeCombo(g, N("cmbLens", 0), {QStringLiteral("(constants typed)")}, QRect(6, 47, 152, 22), false,
                  QStringLiteral("Choose the PC IOL from the lens catalogue"));
        makeCombo(g, N("cmbLens", 1), {QStringLiteral("(constants typed)")}, QRect(161, 47, 111, 22), false,
                  QStringLiteral("Choose the AC IOL from the lens catalogue"));

        // Per frame, these are the lblName and txtFld indices of its captions and boxes, so one
        // loop can build both frames.
        struct FrameLayout {
            int aName, acdName, sfName, powName, spectacleName, contName; // lblName indices
            int aFld, acdFld, sfFld;                                      // txtFld indices
            int marker0;                                                  // Label10 of the A field
        };
        // PC-IOL uses txtFld 10, 11 and 12 for A, ACD and SF, while AC-IOL uses 15, 14 and 13, so
        // the AC numbering runs backwards.
        const FrameLayout frames[2] = {{16, 17, 18, 19, 20, 21, 10, 11, 12, 0},
                                       {27, 26, 25, 24, 23, 22, 15, 14, 13, 5}};
        const char* pcTips[3] = {"Enter A-Constant of PC IOL ", "Enter ACD-Constant of PC IOL ",
                                 "Enter Surgeon Factor of PC IOL "};
        const char* acTips[3] = {"Enter A-Constant of AC IOL ", "Enter ACD-Constant of AC IOL ",
                                 "Enter Surgeon Factor of AC IOL "};
        for (int k = 0; k < 2; ++k) {
            const FrameLayout& s = frames[k];
            QGroupBox* f = FraPCIOL[size_t(k)] =
                makeGroup(g, k == 0 ? "FraPCIOL" : "FraPCIOL",
                          k == 0 ? QStringLiteral("PC-IOL") : QStringLiteral("AC-IOL"),
                          QRect(6 + k * 174, 72, 170, 334));
            // This object name, FraPCIOL(0) or FraPCIOL(1), is what tells the two frames apart;
            // the caption shows PC-IOL or AC-IOL.
            f->setObjectName(N("FraPCIOL", k));
            const char** tips = k == 0 ? pcTips : acTips;
            const int flds[3] = {s.aFld, s.acdFld, s.sfFld};
            const int names[3] = {s.aName, s.acdName, s.sfName};
            const char* caps[3] = {"A-Const :", "ACD-Const :", "SF :"};
            for (int j = 0; j < 3; ++j) {
                // The three constant rows sit at y 18, 40 and 62.
                const int y = 18 + j * 22;
                lblName[size_t(names[j])] =
                    makeLabel(f, N("lblName", names[j]), QString::fromLatin1(caps[j]), QRect(6, y, 66, 20));
                txtFld[size_t(flds[j])] =
                    makeEdit(f, N("txtFld", flds[j]), QRect(74, y, 60, 20), 5, QString::fromLatin1(tips[j]));
                // PC-IOL markers are 0, 1 and 2. AC-IOL maps each field to 3 + (field - 13), so SF
                // (13) gets 3, ACD (14) gets 4 and A (15) gets 5.
                const int marker = k == 0 ? j : 3 + (flds[j] - 13);
                Label10[size_t(marker)] =
                    makeLabel(f, N("Label10", marker), QStringLiteral("E"), QRect(138, y, 12, 20));
                // Every E marker starts hidden beside its box.
                Label10[size_t(marker)]->hide();
            }
            // The power value label is lbl[8] in the PC-IOL frame and lbl[10] in the AC-IOL frame.
            const int valueIdx = k == 0 ? 8 : 10;
            lblName[size_t(s.powName)] = makeLabel(f, N("lblName", s.powName),
                                                   QStringLiteral("Emmetropia IOL :"), QRect(6, 86, 96, 20));
            // Values end against their unit "D", so a minus sign never pushes into the caption.
            lbl[size_t(valueIdx)] =
                makeLabel(f, N("lbl", valueIdx), QStringLiteral("00.00"), QRect(104, 86, 50, 20));
            // Frame k gets the unit labels lblD(3k), lblD(3k+1) and lblD(3k+2), so the two frames
            // share the names lblD0 to lblD5.
            makeLabel(f, QStringLiteral("lblD%1").arg(k * 3), QStringLiteral("D"), QRect(156, 86, 10, 20));
            lblName[size_t(s.spectacleName)] =
                makeLabel(f, N("lblName", s.spectacleName), QStringLiteral("Aphakic Spectacle :"),
                          QRect(6, 108, 100, 20));
            lbl[size_t(k == 0 ? 1 : 2)] =
                makeLabel(f, N("lbl", k == 0 ? 1 : 2), QStringLiteral("00.00"), QRect(108, 108, 46, 20));
            QLabel* d1 = makeLabel(f, QStringLiteral("lblD%1").arg(k * 3 + 1), QStringLiteral("D"),
                                   QRect(156, 108, 10, 20));
            lblName[size_t(s.contName)] =
                makeLabel(f, N("lblName", s.contName), QStringLiteral("Aphakic Contact Lens :"),
                          QRect(6, 130, 116, 20));
            lblFld[size_t(k)] =
                makeLabel(f, N("lblFld", k), QStringLiteral("00.00"), QRect(122, 130, 32, 20));
            QLabel* d2 = makeLabel(f, QStringLiteral("lblD%1").arg(k * 3 + 2), QStringLiteral("D"),
                                   QRect(156, 130, 10, 20));
            // Right alignment keeps every value against its D, whatever the number's width.
            for (QLabel* value : {lbl[size_t(valueIdx)], lbl[size_t(k == 0 ? 1 : 2)], lblFld[size_t(k)]})
                value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            if (k == 0) {
                // The aphakic powers are shown once, in the AC-IOL frame.
                for (QLabel* l : {lblName[size_t(s.spectacleName)], lbl[1], d1, lblName[size_t(s.contName)],
                                  lblFld[0], d2})
                    l->hide();
            }
            // The regression formula's intermediate values stay hidden, and so do the spare
            // captions, empty by design: the result table takes their row.
            const int emm = k == 0 ? 0 : 3, factor = k == 0 ? 7 : 9;
            // These are lbl[0] and lbl[7] for PC-IOL and lbl[3] and lbl[9] for AC-IOL. They sit at
            // y 152, inside the area of the result grid below.
            lbl[size_t(emm)] = makeLabel(f, N("lbl", emm), QStringLiteral("00.00"), QRect(6, 152, 50, 18));
            lbl[size_t(factor)] =
                makeLabel(f, N("lbl", factor), QStringLiteral("00.00"), QRect(60, 152, 50, 18));
            lbl[size_t(emm)]->hide();
            lbl[size_t(factor)]->hide();
            for (int e = 0; e < 3; ++e) {
                // The spare captions are lblName 31 to 33 for PC-IOL and 34 to 36 for AC-IOL, all
                // empty and hidden.
                const int idx = 31 + k * 3 + e;
                lblName[size_t(idx)] =
                    makeLabel(f, N("lblName", idx), QString(), QRect(112 + e * 16, 152, 14, 18));
                lblName[size_t(idx)]->hide();
            }
            // Ten rows by two columns with no fixed column; the one fixed row holds the two
            // headers.
            Grid* rg = fgIOL1[size_t(k)] = newGrid(N("fgIOL1", k), 10, 2, 0, f);
            rg->setTextMatrix(0, 0, QStringLiteral("IOL (D)"));
            rg->setTextMatrix(0, 1, QStringLiteral("REF (D)"));
            rg->setColWidthTwips(0, 1125);
            rg->setColWidthTwips(1, 1125);
            if (auto* tg = dynamic_cast<TableGrid*>(rg)) {
                tg->widget()->setGeometry(6, 150, 158, 174);
                tg->widget()->setToolTip(k == 0 ? QStringLiteral("IOL Results for PC IOL")
                                                : QStringLiteral("IOL Results for AC IOL"));
                // No edit trigger, no selection and no focus, so neither a click nor the keyboard
                // can start an edit or mark a cell.
                tg->widget()->setEditTriggers(QAbstractItemView::NoEditTriggers);
                // Result tables are read, not worked in: no selection colour over the centre row.
                tg->widget()->setSelectionMode(QAbstractItemView::NoSelection);
                tg->widget()->clearSelection();
                tg->widget()->setFocusPolicy(Qt::NoFocus);
            }
        }
    }

    // The calibration factor, under the readings it is added to.
    lblCalib = makeLabel(fraMain, N("lblCalib"), QString(), QRect(358, 492, 290, 18));
    // Starts hidden; showCalibration shows it only for a nonzero factor.
    lblCalib->hide();

    // The findings lie in the strip between the IOL frame and the link status, on up to three
    // lines, so that every finding reads without a tooltip.
    lblChecks = new WrappedLabel(fraMain);
    lblChecks->setObjectName(N("lblChecks"));
    // 45 pixels high, which gives three lines at a line spacing of 14.
    lblChecks->setGeometry(QRect(658, 416, 350, 45));

    // ---------------- Note ----------------
    fraNote =
        makeGroup(fraMain, "fraNote", QStringLiteral("Final Impression / Note :"), QRect(6, 466, 342, 50));
    // The note is capped at 86 characters.
    txtFld[16] = makeEdit(fraNote, N("txtFld", 16), QRect(8, 20, 326, 22), 86,
                          QStringLiteral("Enter any Impression/Notes or Comments"));

    // ---------------- Buttons ----------------
    {
        QWidget* g = fraMain;
        int x = 6;
        const int y = 524, h = 30;
        // next hands out rectangles from left to right along y 524, each 6 pixels after the last,
        // so a button's width moves every later one. For example, the first is at x 6 and the
        // second at 6 + 110 + 6 = 122.
        auto next = [&](int w) {
            QRect r(x, y, w, h);
            x += w + 6;
            return r;
        };
        cmdStartComm = makeButton(g, "cmdStartComm", QStringLiteral("&Start Scan"), next(110),
                                  QStringLiteral("Select to Start & Stop the Scanning"));
        cmdFREEZEDE = makeButton(g, "cmdFREEZEDE", QStringLiteral("&Freeze"), next(100),
                                 QStringLiteral("Select Freeze or De Freeze"));
        cmdAUTOMAN = makeButton(g, "cmdAUTOMAN", QStringLiteral("&Auto"), next(90),
                                QStringLiteral("Select Auto or Manual freezing"));
        cmdIMMCONTAC = makeButton(g, "cmdIMMCONTAC", QStringLiteral("Contact &ON"), next(110),
                                  QStringLiteral("Select Immersion or contact mode"));
        cmdContOnOff =
            makeButton(g, "cmdContOnOff", QStringLiteral("&Contineous ON"), next(120),
                       QStringLiteral("Select ON for Continuous readings/Select off for single reading"));
        cmdGenerateReport = makeButton(g, "cmdGenerateReport", QStringLiteral("&Generate Report/Save"),
                                       next(160), QStringLiteral("Select to Generate Report/Save"));
        cmdSettings = makeButton(g, "cmdSettings", QStringLiteral("S&ettings"), next(90),
                                 QStringLiteral("Select for System Settings"));
        cmdCommand1 = makeButton(g, "cmdCommand1", QStringLiteral("Command1"), next(90));
        cmdPatients = makeButton(g, "cmdPatients", QStringLiteral("&Patients\u2026"), next(92),
                                 QStringLiteral("Find, review and compare the examinations in the archive"));
    }

    // ---------------- Link status and about ----------------
    {
        QWidget* g = fraMain;
        // Below the findings: the status with the foot-switch sign beside it, the frame header's
        // four numbers beside those, and the logo at the right.
        lblStatus = makeLabel(g, N("lblStatus"), QStringLiteral("COMM Close"), QRect(664, 462, 110, 20));
        lblStatus->setToolTip(QStringLiteral("Hardware Communication Status"));
        lblStatus->setFrameShape(QFrame::Panel);
        lblStatus->setFrameShadow(QFrame::Sunken);
        lblFS = makeLabel(g, N("lblFS"), QStringLiteral("FS ON"), QRect(780, 462, 50, 20));
        // The FS ON sign starts hidden.
        lblFS->hide();
        // lblPos is 60 pixels high and aligned top-left, so it can hold several lines.
        lblPos = makeLabel(g, N("lblPos"), QString(), QRect(836, 462, 50, 60));
        lblPos->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        // The logo is a label with bold 14-point text, not a picture.
        Image1 = makeLabel(g, N("Image1"), QStringLiteral("QUELLIN"), QRect(890, 470, 118, 40));
        Image1->setAlignment(Qt::AlignCenter);
        QFont logo = Image1->font();
        logo.setBold(true);
        logo.setPointSize(14);
        Image1->setFont(logo);
        lblThisProgram =
            makeLabel(g, N("lblThisProgram"),
                      QStringLiteral("This program is intended to use with ORVI hardware Software v1.0"),
                      QRect(6, 562, 400, 18));
        lblEmailSupport =
            makeLabel(g, N("lblEmailSupport"), QStringLiteral("email :"), QRect(6, 582, 40, 18));
        lblSupportQuellin = makeLabel(g, N("lblSupportQuellin"), QString::fromLatin1(kMakerSupportMail),
                                      QRect(48, 582, 180, 18));
        lblWwwQuellin =
            makeLabel(g, N("lblWwwQuellin"), QString::fromLatin1(kMakerWeb), QRect(240, 582, 180, 18));
        // The web label gets a pointing-hand cursor and blue text through its palette.
        lblWwwQuellin->setCursor(Qt::PointingHandCursor);
        QPalette lp = lblWwwQuellin->palette();
        lp.setColor(QPalette::WindowText, Qt::blue);
        lblWwwQuellin->setPalette(lp);
    }

    // ---------------- Timers ----------------
    Timer1 = new QTimer(root);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Timer1 and Timer2 are single-shot with a 1000 ms interval. Timer3 is not single-shot, so
    // once started it fires every millisecond. All three are children of root and are deleted with
    // it, and none is started here.
    Timer1->setInterval(1000);
    Timer1->setSingleShot(true);
    Timer2 = new QTimer(root);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    Timer2->setInterval(1000);
    Timer2->setSingleShot(true);
    Timer3 = new QTimer(root);
    Timer3->setObjectName(QStringLiteral("Timer3"));
    Timer3->setInterval(1);

    // ---------------- Settings panel (outside fraMain) ----------------
    FraCommunicationSettings =
        makeGroup(root, "FraCommunicationSettings", QStringLiteral("Settings"), QRect(300, 120, 420, 330));
    {
        QWidget* p = FraCommunicationSettings;
        p->setAutoFillBackground(true);
        fraSystemSettings =
            makeGroup(p, "fraSystemSettings", QStringLiteral("System Settings"), QRect(8, 18, 404, 118));
        fraSystemSettings->setToolTip(QStringLiteral("Reffer Installtion manual for Settings "));
        QWidget* s = fraSystemSettings;
        makeLabel(s, QStringLiteral("lblPort"), QStringLiteral("Port :"), QRect(8, 20, 70, 20));
        // The port, data-bit and stop-bit lists start without items but editable, so whatever text
        // the settings file loads can be shown in them.
        cmbPort = makeCombo(s, N("cmbPort"), {}, QRect(80, 20, 110, 22), true);
        makeLabel(s, QStringLiteral("lblBaudRate"), QStringLiteral("Baud Rate :"), QRect(8, 44, 70, 20));
        cmbBaudRate = makeCombo(s, N("cmbBaudRate"),
                                {QStringLiteral("300"), QStringLiteral("1200"), QStringLiteral("2400"),
                                 QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("19200"),
                                 QStringLiteral("38400"), QStringLiteral("57600"), QStringLiteral("115200"),
                                 QStringLiteral("230400")},
                                QRect(80, 44, 110, 22), true);
        makeLabel(s, QStringLiteral("lblDataBit"), QStringLiteral("Data Bits :"), QRect(8, 68, 70, 20));
        cmbDataBit = makeCombo(s, N("cmbDataBit"), {}, QRect(80, 68, 110, 22), true);
        makeLabel(s, QStringLiteral("lblStopBit"), QStringLiteral("Stop bit :"), QRect(200, 20, 70, 20));
        cmbStopBit = makeCombo(s, N("cmbStopBit"), {}, QRect(272, 20, 120, 22), true);
        makeLabel(s, QStringLiteral("lblParity"), QStringLiteral("Parity :"), QRect(200, 44, 70, 20));
        cmbParity = makeCombo(s, N("cmbParity"),
                              {QStringLiteral("NONE"), QStringLiteral("ODD"), QStringLiteral("EVEN")},
                              QRect(272, 44, 120, 22), true);
        makeLabel(s, QStringLiteral("lblCF"), QStringLiteral("Caliberation Factor :"), QRect(8, 92, 120, 20));
        txtCF = makeEdit(s, N("txtCF"), QRect(130, 92, 70, 20), 0,
                         QStringLiteral("!!!!Caution: Changing will be effected on Biometry Reading!!!!"));
        makeLabel(s, QStringLiteral("lblCFUnit"), QStringLiteral("mm"), QRect(204, 92, 24, 20));

        fraHospitalSettings =
            makeGroup(p, "fraHospitalSettings", QStringLiteral("Hospital Settings"), QRect(8, 140, 404, 100));
        fraHospitalSettings->setToolTip(QStringLiteral("Enter Hospital and User Information"));
        QWidget* h = fraHospitalSettings;
        makeLabel(h, QStringLiteral("lblHosp_Name"), QStringLiteral("Hospital Name :"), QRect(8, 20, 90, 20));
        txtHosp_Name = makeEdit(h, N("txtHosp_Name"), QRect(100, 20, 296, 20));
        makeLabel(h, QStringLiteral("lblAddress"), QStringLiteral("Address :"), QRect(8, 44, 90, 20));
        txtAddress = makeEdit(h, N("txtAddress"), QRect(100, 44, 296, 20));
        makeLabel(h, QStringLiteral("lblDrName"), QStringLiteral("Doctor Name :"), QRect(8, 68, 90, 20));
        txtDrName = makeEdit(h, N("txtDrName"), QRect(100, 68, 296, 20));
        cmdSave = makeButton(p, "cmdSave", QStringLiteral("&Save"), QRect(120, 256, 80, 28));
        cmdCancel = makeButton(p, "cmdCancel", QStringLiteral("&Cancel"), QRect(220, 256, 80, 28));
        // The panel starts both hidden and disabled.
        p->hide();
        p->setEnabled(false);
    }
}

void setEditText(QLineEdit* edit, const QString& text) {
    // A null edit is ignored. When the text is already there with no selection and the caret at
    // the end, only the modified flag is cleared, so the caret and undo history stay as they are.
    // Otherwise setText replaces the text, which also clears the modified flag.
    if (!edit) return;
    if (edit->text() == text && !edit->hasSelectedText() && edit->cursorPosition() == edit->text().size())
        edit->setModified(false);
    else
        edit->setText(text);
}

void MainForm::setALX(const QString& text, const QString& source) {
    // Without an ALX box, the source is left as it was and alxChanged is not called.
    if (!txtALX) return;
    setEditText(txtALX, text);
    // The source is recorded even when the text itself did not change.
    sALXSource = source;
    // Also when the text stays: what the operator typed is in the box before it is taken here,
    // and the chart's caption must follow it all the same.
    alxChanged();
}

void MainForm::showCalibration() {
    if (!lblCalib) return;
    // The factor is rounded to two decimals before both the test and the text. Only a positive
    // value gets an explicit "+" here, and a factor that rounds to zero empties and hides the
    // line.
    const double f = roundHalfEven2(dCalibOffset);
    lblCalib->setText(f != 0 ? QStringLiteral("Calibration %1%2 mm in every distance")
                                   .arg(f > 0 ? QStringLiteral("+") : QString(), format2(f))
                             : QString());
    lblCalib->setVisible(f != 0);
}

QString averageALXSource(const Grid& fgBR) {
    // Counts the reading rows whose AL cell gives a value above zero. For example, AL values in
    // rows 1, 2 and 4 give "average of 3"; no such row gives an empty string.
    int n = 0;
    for (int r = readings::kFirstRow; r <= readings::kLastRow; ++r)
        if (mGet_Double(fgBR.textMatrix(r, readings::kAlCol)) > 0) ++n;
    return n > 0 ? QStringLiteral("average of %1").arg(n) : QString();
}

// For example, row 3 gives "reading 3".
QString readingALXSource(int row) {
    return QStringLiteral("reading %1").arg(row);
}

void mClear_All(MainForm& form, bool clearText, bool clearCombo, bool clearCheck, bool clearLabel) {
    Q_UNUSED(clearCheck); // the window has no check boxes
    // Walks every widget under root, so a widget with any other parent is never cleared.
    const QList<QWidget*> all = form.root->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // Line edits inside a combo box or a grid's view, whether directly or through its
        // viewport, are skipped, so clearing text never empties a list's edit line or a cell
        // editor.
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // Editors inside combo boxes and grid cells belong to those controls.
            if (clearText && !qobject_cast<QComboBox*>(e->parentWidget()) &&
                !e->parentWidget()->inherits("QAbstractItemView") &&
                !(e->parentWidget()->parentWidget() &&
                  e->parentWidget()->parentWidget()->inherits("QAbstractItemView")))
                e->clear();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            if (clearCombo) {
                // An editable list loses all its items as well as its text, while a fixed list
                // keeps its items and only loses its selection.
                if (c->isEditable())
                    c->clear();
                else
                    c->setCurrentIndex(-1);
            }
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            // Every label is cleared when asked, fixed captions such as "Name :" included.
            if (clearLabel) l->clear();
        }
    }
}

} // namespace orvi
