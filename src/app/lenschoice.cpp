/*
 * Ties the main form's two lens choice combo boxes to a lens catalogue and runs the catalogue
 * window. installLensChoice stores a CatalogueSource in a child object of the form's root and adds
 * event filters. Pressing or focusing a choice refills it from the source, and typing in a
 * constant box forgets that side's chosen lens. Choosing a lens writes its constants into the
 * side's boxes and records it; showRecordedLens restores a recorded lens by its label.
 * LensCatalogueView edits the catalogue as a table, and after each change it stores, it refills
 * both choices through refreshLensChoice.
 */
#include "app/lenschoice.h"

#include "calc/calcpass.h"
#include "common/fileio.h"
#include "common/numbers.h"
#include "common/trap.h"
#include "common/uiservices.h"
#include "model/chosenlens.h"
#include "model/mainform.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QVBoxLayout>

#include <cmath>

namespace orvi {
namespace {

// Object name of the catalogue window. catalogueViewOf finds the window by it, and
// openCatalogueView reuses that window instead of making a second.
const char* const kViewName = "frmLensCatalogue";
// Largest CSV file importFrom reads: 4 × 1024 × 1024 bytes.
constexpr qint64 kMaxCsvBytes = 4 * 1024 * 1024;

// The constant boxes of a side: A-constant, ACD-constant (Hoffer Q's pACD), surgeon factor.
struct SideBoxes {
    int a, acd, sf;
};
// txtFld indexes of the boxes, side 0 (PC) first and side 1 (AC) second. The AC boxes run the
// other way: A in 15 down to the surgeon factor in 13.
constexpr SideBoxes kBoxes[2] = {{10, 11, 12}, {15, 14, 13}};

// The catalogue position for a side: 0 is "PC" and any other side is "AC". fillChoices and
// showRecordedLens keep only lenses whose position equals it.
QString sideName(int side) {
    return side == 0 ? QStringLiteral("PC") : QStringLiteral("AC");
}

// Null when the form has no fraIOLCalc frame or no combo of that name under it; every caller then
// skips the side.
QComboBox* choiceOf(const MainForm& form, int side) {
    return form.fraIOLCalc ? form.fraIOLCalc->findChild<QComboBox*>(controlName("cmbLens", side)) : nullptr;
}

// A missing a0, a1 or a2 becomes 0.0; hasHaigis is copied from the lens alongside them.
ChosenLens chosenFrom(const CatalogueLens& lens) {
    ChosenLens chosen;
    chosen.id = lens.id;
    chosen.model = lens.label();
    chosen.hasHaigis = lens.hasHaigis();
    chosen.a0 = lens.a0.value_or(0.0);
    chosen.a1 = lens.a1.value_or(0.0);
    chosen.a2 = lens.a2.value_or(0.0);
    return chosen;
}

// An absent value shows as an empty box or cell, and rowLens reads an empty cell back as absent.
QString numberText(const std::optional<double>& v) {
    return v ? shortestText(*v) : QString();
}

// ---- the table of the catalogue window ----

enum Column {
    // Table columns in order. kHeaders follows the same order and also names the column in
    // rowLens's error text.
    Manufacturer,
    Model,
    Position,
    AConst,
    AcdConst,
    Sf,
    Pacd,
    A0,
    A1,
    A2,
    Note,
    Active,
    ColumnCount
};
const char* const kHeaders[ColumnCount] = {"Manufacturer", "Model", "Position", "A-Const",
                                           "ACD-Const",    "SF",    "pACD",     "a0",
                                           "a1",           "a2",    "Note",     "Active"};

// Writes every column of a row from a lens. Only the Active cell is read-only; it shows "yes" or
// "retired", and toggleRetired changes it through the catalogue.
void setRow(QTableWidget* t, int row, const CatalogueLens& l) {
    const QString texts[ColumnCount] = {l.manufacturer,
                                        l.model,
                                        l.position,
                                        numberText(l.aConst),
                                        numberText(l.acdConst),
                                        numberText(l.surgeonFactor),
                                        numberText(l.pacd),
                                        numberText(l.a0),
                                        numberText(l.a1),
                                        numberText(l.a2),
                                        l.note,
                                        QLatin1String(l.active ? "yes" : "retired")};
    for (int c = 0; c < ColumnCount; ++c) {
        auto* item = new QTableWidgetItem(texts[c]);
        if (c == Active) item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        t->setItem(row, c, item);
    }
}

// An empty cell may have no item at all; both cases read as an empty string. Spaces around the
// text are dropped.
QString cellText(const QTableWidget* t, int row, int col) {
    const QTableWidgetItem* item = t->item(row, col);
    return item ? item->text().trimmed() : QString();
}

// A row as typed; false with the reason when a number is not one.
bool rowLens(const QTableWidget* t, int row, CatalogueLens& l, QString& error) {
    // Position is upper-cased so a typed "pc" matches sideName's "PC". Any Active text other than
    // "retired" counts as active.
    l.manufacturer = cellText(t, row, Manufacturer);
    l.model = cellText(t, row, Model);
    l.position = cellText(t, row, Position).toUpper();
    l.note = cellText(t, row, Note);
    l.active = cellText(t, row, Active) != QLatin1String("retired");
    const struct {
        Column col;
        std::optional<double>* value;
    } numbers[] = {{AConst, &l.aConst},
                   {AcdConst, &l.acdConst},
                   {Sf, &l.surgeonFactor},
                   {Pacd, &l.pacd},
                   {A0, &l.a0},
                   {A1, &l.a1},
                   {A2, &l.a2}};
    for (const auto& n : numbers) {
        const QString text = cellText(t, row, n.col);
        if (text.isEmpty()) {
            n.value->reset();
            continue;
        }
        bool ok = false;
        const double v = text.toDouble(&ok);
        if (!ok || !std::isfinite(v)) {
            error = QStringLiteral("%1 \"%2\" is not a number").arg(QLatin1String(kHeaders[n.col]), text);
            return false;
        }
        *n.value = v;
    }
    return true;
}

} // namespace

void chooseLens(MainForm& form, int side, const CatalogueLens& lens) {
    // Any side other than 1 uses the PC boxes.
    const SideBoxes& b = kBoxes[side == 1 ? 1 : 0];
    // The ACD-Const box is Hoffer Q's pACD; a lens without one shows its Binkhorst ACD constant.
    const std::optional<double> acd = lens.pacd ? lens.pacd : lens.acdConst;
    form.txtFld[size_t(b.a)]->setText(numberText(lens.aConst));
    form.txtFld[size_t(b.acd)]->setText(numberText(acd));
    form.txtFld[size_t(b.sf)]->setText(numberText(lens.surgeonFactor));
    // The catalogue's constants stand until the A-constant is changed.
    constantsSetForA(form, side) = mGet_Double(form.txtFld[size_t(b.a)]->text());
    // The combo is moved with its signals blocked, so none of its change handlers run. A lens
    // missing from the list leaves the combo where it was.
    chosenLens(form, side) = chosenFrom(lens);
    if (QComboBox* c = choiceOf(form, side)) {
        const QSignalBlocker quiet(c);
        const int index = c->findData(lens.id);
        if (index >= 0) c->setCurrentIndex(index);
    }
    form.calcAvgSD();
}

namespace {

// Does nothing when no lens is chosen for the side, so a key in a box costs only this check.
// Otherwise the combo goes back to item 0, the no-lens entry, and the typed constants stay.
void forgetLens(MainForm& form, int side) {
    if (!chosenLens(form, side).isChosen()) return;
    chosenLens(form, side) = ChosenLens();
    if (QComboBox* c = choiceOf(form, side)) {
        const QSignalBlocker quiet(c);
        c->setCurrentIndex(0);
    }
}

// A key typed into a constant box of a side means the constants are the operator's own now.
class TypedConstantFilter final : public QObject {
  public:
    TypedConstantFilter(MainForm& form, QObject* parent) : QObject(parent), m_form(form) {}
    // Backspace, Delete or a key with printable text counts as typing; arrows, Tab and bare
    // modifiers do not. The event always goes on to the box, so the filter only watches.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool types = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                           (!key->text().isEmpty() && key->text().at(0).isPrint());
        if (!types) return false;
        // One filter watches all six boxes, and only the side whose box got the key loses its
        // lens.
        for (int side = 0; side < 2; ++side)
            for (int box : {kBoxes[side].a, kBoxes[side].acd, kBoxes[side].sf})
                if (watched == m_form.txtFld[size_t(box)]) forgetLens(m_form, side);
        return false;
    }

  private:
    MainForm& m_form;
};

struct ChoiceWiring {
    CatalogueSource source;
};

// The wiring is looked up by object name among the root's direct children and made on first use.
// With the root as its parent, it is deleted along with the root. installLensChoice sets its
// source, and every later reader finds the same object.
ChoiceWiring& wiringOf(MainForm& form) {
    // One wiring per form, kept as a property-free child so it goes with the window.
    struct Holder : QObject {
        ChoiceWiring wiring;
    };
    auto* h =
        form.root->findChild<QObject*>(QStringLiteral("orviLensChoiceWiring"), Qt::FindDirectChildrenOnly);
    if (!h) {
        h = new Holder;
        h->setObjectName(QStringLiteral("orviLensChoiceWiring"));
        h->setParent(form.root);
    }
    return static_cast<Holder*>(h)->wiring;
}

// Reuses the open catalogue window when there is one. Calling reload each time makes it show the
// catalogue as it is now, even if it was already open.
void openCatalogueView(MainForm& form) {
    LensCatalogueView* v = catalogueViewOf(form);
    if (!v) v = new LensCatalogueView(form, wiringOf(form).source, form.root);
    v->reload();
    v->show();
    v->raise();
    v->activateWindow();
}

} // namespace

namespace {
// Fills both choices; without the catalogue (before the archive is first needed) they offer only
// the typed constants and the catalogue window.
void fillChoices(MainForm& form, LensCatalogue* catalogue, bool enabled);

// The archive is opened when a choice is first pressed, not at start-up.
class ChoicePressFilter final : public QObject {
  public:
    ChoicePressFilter(MainForm& form, QObject* parent) : QObject(parent), m_form(form) {}
    // The refill runs before the combo handles the press or focus. Returning false lets the combo
    // still open its list or take the focus.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::FocusIn)
            refreshLensChoice(m_form);
        return false;
    }

  private:
    MainForm& m_form;
};
} // namespace

void refreshLensChoice(MainForm& form) {
    // A form with no source, or a source that yields no catalogue, gets only the fixed items and
    // has both choices disabled.
    LensCatalogue* catalogue = wiringOf(form).source ? wiringOf(form).source() : nullptr;
    fillChoices(form, catalogue, catalogue != nullptr);
}

void showRecordedLens(MainForm& form, int side, const QString& recorded) {
    ChosenLens& chosen = chosenLens(form, side);
    chosen = ChosenLens();
    // An empty record or kConstantsTyped means nothing was chosen. Any other name is first kept as
    // a lens not in the catalogue. It is then replaced by the first catalogue lens, retired ones
    // included, whose label and position match the side.
    if (!recorded.trimmed().isEmpty() && recorded != QLatin1String(kConstantsTyped)) {
        chosen.id = kLensNotInCatalogue;
        chosen.model = recorded;
        LensCatalogue* catalogue = wiringOf(form).source ? wiringOf(form).source() : nullptr;
        const auto lenses = catalogue ? catalogue->list(true) : std::nullopt;
        for (const CatalogueLens& l : lenses.value_or(std::vector<CatalogueLens>{})) {
            if (l.label() != recorded || l.position != sideName(side)) continue;
            chosen = chosenFrom(l);
            break;
        }
    }
    // When no catalogue lens matched, the refill lists the recorded name as an item of its own.
    refreshLensChoice(form);
}

namespace {
// Each side is rebuilt with signals blocked, in this order: the no-lens item (data 0), the
// catalogue lenses for that side's position, the chosen lens if it is not among them, then the
// edit-catalogue item (data -1). The chosen id picks the current item; an id that is not found
// falls back to item 0.
void fillChoices(MainForm& form, LensCatalogue* catalogue, bool enabled) {
    std::optional<std::vector<CatalogueLens>> lenses;
    // A failed or missing list leaves lenses empty, so only the fixed items and the chosen lens
    // appear.
    if (catalogue) lenses = catalogue->list();
    for (int side = 0; side < 2; ++side) {
        QComboBox* c = choiceOf(form, side);
        if (!c) continue;
        const QSignalBlocker quiet(c);
        c->clear();
        c->addItem(QString::fromLatin1(kNoLensItem), qint64(0));
        const ChosenLens chosen = chosenLens(form, side);
        bool chosenListed = false;
        for (const CatalogueLens& l : lenses.value_or(std::vector<CatalogueLens>{})) {
            if (l.position != sideName(side)) continue;
            c->addItem(l.label(), l.id);
            chosenListed = chosenListed || l.id == chosen.id;
        }
        // A lens retired after it was chosen stays named for this examination.
        if (chosen.isChosen() && !chosenListed) c->addItem(chosen.model, chosen.id);
        c->addItem(QString::fromUtf8(kEditCatalogueItem), qint64(-1));
        c->setEnabled(enabled);
        const int index = c->findData(chosen.id);
        c->setCurrentIndex(index >= 0 ? index : 0);
    }
}

} // namespace

// Boxes and choices that are missing when this runs are skipped and get no filter or handler.
void installLensChoice(MainForm& form, CatalogueSource source) {
    wiringOf(form).source = std::move(source);
    auto* filter = new TypedConstantFilter(form, form.root);
    for (const SideBoxes& b : kBoxes)
        for (int box : {b.a, b.acd, b.sf})
            if (form.txtFld[size_t(box)]) form.txtFld[size_t(box)]->installEventFilter(filter);
    MainForm* f = &form;
    auto* press = new ChoicePressFilter(form, form.root);
    for (int side = 0; side < 2; ++side) {
        QComboBox* c = choiceOf(form, side);
        if (!c) continue;
        c->installEventFilter(press);
        // form.root is the context object, so the handler lasts as long as the root. The item's
        // data picks the action: kLensNotInCatalogue is tested first, any other negative id opens
        // the catalogue window, 0 forgets the side's lens, and a positive id is looked up afresh,
        // so a lens no longer in the catalogue changes nothing.
        QObject::connect(c, QOverload<int>::of(&QComboBox::activated), form.root, [f, side, c](int index) {
            trapped("cmbLens_Click", [&] {
                const qint64 id = c->itemData(index).toLongLong();
                if (id == kLensNotInCatalogue) return; // named by the examination, nothing to fill
                if (id < 0) {
                    refreshLensChoice(*f); // the choice goes back to the lens in force
                    openCatalogueView(*f);
                    return;
                }
                if (id == 0) {
                    forgetLens(*f, side);
                    return;
                }
                LensCatalogue* catalogue = wiringOf(*f).source ? wiringOf(*f).source() : nullptr;
                const std::optional<CatalogueLens> lens = catalogue ? catalogue->lens(id) : std::nullopt;
                if (lens) chooseLens(*f, side, *lens);
            });
        });
    }
    // Starts with only the fixed items but enabled, so a choice can be pressed and fetch the
    // catalogue.
    fillChoices(form, nullptr, true);
}

// ---- the catalogue window ----

LensCatalogueView::LensCatalogueView(MainForm& form, CatalogueSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), m_form(form), m_source(std::move(source)) {
    setObjectName(QString::fromLatin1(kViewName));
    setWindowTitle(QStringLiteral("Lens catalogue"));
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setObjectName(QStringLiteral("fgLensCatalogue"));
    QStringList headers;
    for (const char* h : kHeaders)
        headers << QString::fromLatin1(h);
    m_table->setHorizontalHeaderLabels(headers);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);
    auto* buttons = new QHBoxLayout;
    // Each button runs its action under trapped, with the procedure name "<object name>_Click".
    const struct {
        const char* name;
        const char* caption;
        std::function<void()> run;
    } actions[] = {{"cmdLensAdd", "Add", [this] { addRow(); }},
                   {"cmdLensSave", "Save", [this] { (void)save(); }},
                   {"cmdLensRetire", "Retire / bring back", [this] { toggleRetired(); }},
                   {"cmdLensImport", "Import CSV\u2026", [this] { openFileDialog(true); }},
                   {"cmdLensExport", "Export CSV\u2026", [this] { openFileDialog(false); }}};
    for (const auto& a : actions) {
        auto* b = new QPushButton(QString::fromUtf8(a.caption), this);
        b->setObjectName(QString::fromLatin1(a.name));
        b->setAutoDefault(false);
        // The action is copied out of the actions array, which ends with the constructor, before
        // the lambda captures it.
        const std::function<void()> run = a.run;
        const QString procedure = QString::fromLatin1(a.name) + QStringLiteral("_Click");
        connect(b, &QPushButton::clicked, this,
                [run, procedure] { trapped(QStringLiteral("frmLensCatalogue"), procedure, run); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    resize(900, 400);
}

// Problems show with the exclamation icon; other news shows with the information icon.
void LensCatalogueView::tell(const QString& text, bool problem) {
    ui().messageBox(text, QStringLiteral("Lens catalogue"), MsgButtons::Ok,
                    problem ? MsgIcon::Exclamation : MsgIcon::Information);
}

// m_shown holds the lenses in table row order: a row r below m_shown.size() is the stored lens
// m_shown[r], and rows after them are new ones from addRow. list(true) brings retired lenses as
// well. With no catalogue or a failed list, the table stays empty and the reason is shown.
void LensCatalogueView::reload() {
    LensCatalogue* catalogue = m_source ? m_source() : nullptr;
    m_shown.clear();
    m_table->setRowCount(0);
    if (!catalogue) {
        tell(QStringLiteral("The lens catalogue lives in the examination archive, which is not open."), true);
        return;
    }
    const auto lenses = catalogue->list(true);
    if (!lenses) {
        tell(catalogue->lastError(), true);
        return;
    }
    m_shown = *lenses;
    m_table->setRowCount(int(m_shown.size()));
    for (int r = 0; r < int(m_shown.size()); ++r)
        setRow(m_table, r, m_shown[size_t(r)]);
    m_table->resizeColumnsToContents();
}

// A row below m_shown.size() keeps its stored id and is updated, but only if it differs from the
// stored lens; any later row is added. For example, with 3 stored lenses and one added row, row
// index 3 is added. Refused rows are numbered from 1, as in "row 4: …".
bool LensCatalogueView::save() {
    LensCatalogue* catalogue = m_source ? m_source() : nullptr;
    if (!catalogue) return false;
    QStringList refused;
    for (int r = 0; r < m_table->rowCount(); ++r) {
        CatalogueLens l;
        QString error;
        const bool known = r < int(m_shown.size());
        if (known) l.id = m_shown[size_t(r)].id;
        if (!rowLens(m_table, r, l, error)) {
            refused << QStringLiteral("row %1: %2").arg(r + 1).arg(error);
            continue;
        }
        if (known && l == m_shown[size_t(r)]) continue;
        const bool stored = known ? catalogue->update(l) : catalogue->add(l).has_value();
        if (!stored) refused << QStringLiteral("row %1: %2").arg(r + 1).arg(catalogue->lastError());
    }
    if (!refused.isEmpty()) {
        // The refused rows stay as typed so they can be put right; the others are stored.
        tell(QStringLiteral("Not stored:\n") + refused.join(QLatin1Char('\n')), true);
        refreshLensChoice(m_form);
        return false;
    }
    // After a clean save, the table is read again, so its rows and m_shown line up with the stored
    // ids.
    reload();
    refreshLensChoice(m_form);
    return true;
}

// The new row lies past m_shown, so save adds it rather than updating a stored lens.
void LensCatalogueView::addRow() {
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    CatalogueLens blank;
    setRow(m_table, row, blank);
    m_table->setCurrentCell(row, Manufacturer);
}

// Only stored rows can be retired or brought back; a new row or no selection does nothing.
void LensCatalogueView::toggleRetired() {
    LensCatalogue* catalogue = m_source ? m_source() : nullptr;
    const int row = m_table->currentRow();
    if (!catalogue || row < 0 || row >= int(m_shown.size())) return;
    const CatalogueLens& l = m_shown[size_t(row)];
    if (!catalogue->setActive(l.id, !l.active)) {
        tell(catalogue->lastError(), true);
        return;
    }
    reload();
    // The same row is selected again after reload, in the Active column, which shows the change.
    m_table->setCurrentCell(row, Active);
    refreshLensChoice(m_form);
}

// The file is read whole, up to kMaxCsvBytes. importCsv returns how many lenses it took, or
// nothing along with the catalogue's error. Messages give the path with native separators.
bool LensCatalogueView::importFrom(const QString& path) {
    LensCatalogue* catalogue = m_source ? m_source() : nullptr;
    if (!catalogue) return false;
    QByteArray bytes;
    QString error;
    if (readRegularFile(path, kMaxCsvBytes, bytes, &error) != FileRead::Ok) {
        tell(QStringLiteral("%1 cannot be read: %2").arg(QDir::toNativeSeparators(path), error), true);
        return false;
    }
    const std::optional<int> n = catalogue->importCsv(bytes);
    if (!n) {
        tell(QStringLiteral("Nothing was imported from %1.\n%2")
                 .arg(QDir::toNativeSeparators(path), catalogue->lastError()),
             true);
        return false;
    }
    reload();
    refreshLensChoice(m_form);
    tell(QStringLiteral("%1 lenses imported from %2.").arg(*n).arg(QDir::toNativeSeparators(path)), false);
    return true;
}

// Either failure, building the CSV or writing the file, ends in the same message; error holds the
// catalogue's reason or the one atomicWriteFile gives.
bool LensCatalogueView::exportTo(const QString& path) {
    LensCatalogue* catalogue = m_source ? m_source() : nullptr;
    if (!catalogue) return false;
    const std::optional<QByteArray> csv = catalogue->exportCsv();
    QString error = csv ? QString() : catalogue->lastError();
    if (!csv || !atomicWriteFile(path, *csv, &error)) {
        tell(QStringLiteral("%1 cannot be written: %2").arg(QDir::toNativeSeparators(path), error), true);
        return false;
    }
    return true;
}

void LensCatalogueView::openFileDialog(bool import) {
    // A dialog left from an earlier call is deleted first, so at most one is held; deleting a null
    // pointer does nothing.
    delete m_dialog;
    m_dialog =
        new QFileDialog(this, import ? QStringLiteral("Import lenses") : QStringLiteral("Export lenses"));
    m_dialog->setObjectName(QStringLiteral("dlgLensCsv"));
    // Uses Qt's own dialog rather than the platform's. On export, .csv is added to a name typed
    // without a suffix.
    m_dialog->setOption(QFileDialog::DontUseNativeDialog);
    m_dialog->setNameFilter(QStringLiteral("CSV files (*.csv)"));
    m_dialog->setAcceptMode(import ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
    m_dialog->setFileMode(import ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!import) m_dialog->setDefaultSuffix(QStringLiteral("csv"));
    // The guarded pointer becomes null if the view is destroyed, and the handler then does
    // nothing.
    QPointer<LensCatalogueView> self(this);
    connect(m_dialog, &QFileDialog::fileSelected, this, [self, import](const QString& path) {
        if (!self) return;
        trapped(QStringLiteral("frmLensCatalogue"), QStringLiteral("dlgLensCsv_FileSelected"), [&] {
            if (import)
                (void)self->importFrom(path);
            else
                (void)self->exportTo(path);
        });
    });
    // Shown without a loop of its own: the answer comes through fileSelected.
    m_dialog->open();
}

// Searches all descendants of the root for kViewName. Null before the window is first opened, or
// when the form has no root.
LensCatalogueView* catalogueViewOf(const MainForm& form) {
    return form.root ? form.root->findChild<LensCatalogueView*>(QString::fromLatin1(kViewName)) : nullptr;
}

} // namespace orvi
