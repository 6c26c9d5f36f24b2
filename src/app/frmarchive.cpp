/*
 * Builds and runs the archive search window. The constructor lays out the search boxes, the
 * examination list and the buttons, and wires typing and date changes to a 150 ms single-shot
 * timer that calls search. search asks the archive source for an archive, builds an ArchiveQuery
 * from the boxes, fills the list and writes the count line. Each row keeps its examination id
 * under Qt::UserRole in the date column, where selectedId and refresh read it. When the archive is
 * an OutboxArchive, its waitingChanged signal drives a second, 300 ms timer that reruns the search
 * and keeps the selection.
 */
#include "app/frmarchive.h"

#include "archive/outbox.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <cmath>

namespace orvi {

namespace {
// Column positions in the list. kHeaders and the widths array in the constructor are indexed by
// them, and ColCount sizes both.
enum Column {
    ColDate,
    ColPatient,
    ColId,
    ColEye,
    ColEyeType,
    ColAl,
    ColK,
    ColPower,
    ColFormula,
    ColCheck,
    ColSent,
    ColCount
};
const char* const kHeaders[ColCount] = {"Date",   "Patient", "ID",      "Eye",   "Eye type", "AL AVG",
                                        "Mean K", "PC-IOL",  "Formula", "Check", "Server"};
// The tint of an examination kept on this workstation until the clinic's server takes it.
const QColor kWaitingTint(255, 236, 150);

// The earliest date a date box offers; it stands for "any" and shows as such.
const QDate kAnyDate(2000, 1, 1);

// Both date boxes start at kAnyDate, which is also their minimum, so QDateEdit shows the special
// value text in place of a date. The date is set before the constructor connects dateChanged, so
// building the boxes starts no search.
QDateEdit* makeDateBox(QWidget* parent, const char* name) {
    auto* d = new QDateEdit(parent);
    d->setObjectName(QString::fromLatin1(name));
    d->setDisplayFormat(QStringLiteral("dd MMM yyyy"));
    d->setMinimumDate(kAnyDate);
    d->setSpecialValueText(QStringLiteral("any"));
    d->setDate(kAnyDate);
    d->setCalendarPopup(true);
    return d;
}
} // namespace

frmArchive::frmArchive(ArchiveSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), m_source(std::move(source)) {
    setObjectName(QStringLiteral("frmArchive"));
    setWindowTitle(QString::fromLatin1(kArchiveCaption));
    resize(940, 520);

    txtName = new QLineEdit(this);
    txtName->setObjectName(QStringLiteral("txtName"));
    txtName->setPlaceholderText(QStringLiteral("any part of the name"));
    txtName->setToolTip(QStringLiteral("Any part of the patient's name; case and accents are ignored"));
    txtId = new QLineEdit(this);
    txtId->setObjectName(QStringLiteral("txtId"));
    txtId->setMaxLength(10);
    txtId->setToolTip(QStringLiteral("The patient ID, whole"));
    dtFrom = makeDateBox(this, "dtFrom");
    dtTo = makeDateBox(this, "dtTo");

    lstExams = new QTreeWidget(this);
    lstExams->setObjectName(QStringLiteral("lstExams"));
    lstExams->setRootIsDecorated(false);
    lstExams->setUniformRowHeights(true);
    lstExams->setAllColumnsShowFocus(true);
    lstExams->setSelectionMode(QAbstractItemView::SingleSelection);
    QStringList headers;
    for (const char* h : kHeaders)
        headers << QString::fromLatin1(h);
    lstExams->setHeaderLabels(headers);
    // Pixel widths, one per Column entry and in the same order.
    const int widths[ColCount] = {120, 170, 70, 36, 90, 60, 60, 60, 120, 200, 70};
    for (int c = 0; c < ColCount; ++c)
        lstExams->setColumnWidth(c, widths[c]);

    lblCount = new QLabel(this);
    lblCount->setObjectName(QStringLiteral("lblCount"));
    lblCount->setWordWrap(true);
    cmdOpen = new QPushButton(QStringLiteral("&Open"), this);
    cmdOpen->setObjectName(QStringLiteral("cmdOpen"));
    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    cmdClose->setObjectName(QStringLiteral("cmdClose"));

    auto* fields = new QGridLayout;
    auto label = [&](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    fields->addWidget(label(QStringLiteral("&Name :"), txtName), 0, 0);
    fields->addWidget(txtName, 0, 1);
    fields->addWidget(label(QStringLiteral("&ID :"), txtId), 0, 2);
    fields->addWidget(txtId, 0, 3);
    fields->addWidget(label(QStringLiteral("&From :"), dtFrom), 0, 4);
    fields->addWidget(dtFrom, 0, 5);
    fields->addWidget(label(QStringLiteral("&To :"), dtTo), 0, 6);
    fields->addWidget(dtTo, 0, 7);
    fields->setColumnStretch(1, 3);
    fields->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(lblCount, 1);
    buttons->addWidget(cmdOpen);
    buttons->addWidget(cmdClose);

    auto* all = new QVBoxLayout(this);
    all->addLayout(fields);
    all->addWidget(lstExams, 1);
    all->addLayout(buttons);
    setTabOrder(txtName, txtId);
    setTabOrder(txtId, dtFrom);
    setTabOrder(dtFrom, dtTo);
    setTabOrder(dtTo, lstExams);

    // Typing searches once the typist pauses, not on every key.
    m_typing.setSingleShot(true);
    m_typing.setInterval(150);
    connect(&m_typing, &QTimer::timeout, this, &frmArchive::search);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(300);
    connect(&m_refresh, &QTimer::timeout, this, &frmArchive::refresh);
    // textEdited fires only on the user's edits, so each key restarts m_typing and the search runs
    // 150 ms after the last key. Text set by code starts no search. The event filter passes the
    // arrow and page keys to the list.
    for (QLineEdit* box : {txtName, txtId}) {
        connect(box, &QLineEdit::textEdited, this, [this] { m_typing.start(); });
        box->installEventFilter(this);
    }
    // Date changes use the same pause, so stepping a date through several values runs one search.
    for (QDateEdit* box : {dtFrom, dtTo})
        connect(box, &QDateEdit::dateChanged, this, [this] { m_typing.start(); });
    // Enter reaches keyPressEvent (the list passes it on); a double click opens as well.
    connect(lstExams, &QTreeWidget::itemDoubleClicked, this, [this] { openSelected(); });
    connect(cmdOpen, &QPushButton::clicked, this, &frmArchive::openSelected);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
}

// Each time the window is shown, the list is read afresh and the name box is ready to be typed
// over.
void frmArchive::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    txtName->setFocus();
    txtName->selectAll();
    search();
}

// Stopping both timers first keeps a pending typed or outbox search from running again right after
// this one. The list is cleared before the archive is asked for, so a failure leaves it empty,
// with only the reason in the count label.
void frmArchive::search() {
    m_typing.stop();
    m_refresh.stop();
    lstExams->clear();
    QString error;
    Archive* archive = m_source(&error);
    if (!archive) {
        lblCount->setText(QStringLiteral("The archive cannot be opened: ") + error);
        return;
    }
    // An examination that waits for the clinic's server loses its mark when it is sent: the list
    // follows the outbox while it is open.
    if (auto* outbox = dynamic_cast<OutboxArchive*>(archive)) {
        // UniqueConnection keeps repeated searches from connecting the signal more than once.
        // m_waiting takes the current count, so outboxChanged ignores a later signal with that
        // same count.
        connect(outbox, &OutboxArchive::waitingChanged, this, &frmArchive::outboxChanged,
                Qt::UniqueConnection);
        m_waiting = outbox->waitingCount();
    }
    ArchiveQuery query;
    query.namePart = txtName->text();
    query.patientId = txtId->text();
    if (dtFrom->date() != kAnyDate) query.from = dtFrom->date();
    if (dtTo->date() != kAnyDate) query.to = dtTo->date();
    // One row more than can be listed is asked for, so the result shows whether more exist. With
    // the limit of 500, finding 501 lists 500 rows and shows the "narrow the search" line.
    query.limit = kListLimit + 1;
    const auto found = archive->find(query);
    if (!found) {
        lblCount->setText(archive->lastError().message);
        return;
    }
    QList<QTreeWidgetItem*> items;
    int waiting = 0;
    const int shown = std::min<int>(int(found->size()), kListLimit);
    items.reserve(shown);
    for (int i = 0; i < shown; ++i) {
        const ExaminationSummary& s = (*found)[size_t(i)];
        auto* item = new QTreeWidgetItem;
        item->setText(ColDate, s.takenAt.toLocalTime().toString(QStringLiteral("dd MMM yyyy HH:mm")));
        item->setText(ColPatient, s.patientName);
        item->setText(ColId, s.patientId);
        item->setText(ColEye, s.eye);
        item->setText(ColEyeType, s.eyeType);
        item->setText(ColAl, s.alAverage);
        item->setText(ColK, s.meanK);
        item->setText(ColPower, s.pcPower);
        item->setText(ColFormula, s.formula);
        item->setText(ColCheck, s.checksLine);
        item->setToolTip(ColCheck, s.checksLine);
        // The examination id is stored on the date column's user data, where selectedId and
        // refresh look for it.
        item->setData(ColDate, Qt::UserRole, s.id);
        if (s.waiting) {
            ++waiting;
            item->setText(ColSent, QStringLiteral("waiting"));
            // A waiting row is tinted in every column, and every cell but Check carries the
            // waiting tooltip; Check keeps its checks line.
            for (int c = 0; c < ColCount; ++c) {
                item->setBackground(c, kWaitingTint);
                item->setToolTip(c, c == ColCheck ? s.checksLine : QString::fromLatin1(kWaitingTip));
            }
        }
        items << item;
    }
    lstExams->addTopLevelItems(items);
    // The first row becomes current so Enter opens something at once. An empty result leaves no
    // current item.
    if (!items.isEmpty()) lstExams->setCurrentItem(items.first());
    if (found->size() > size_t(kListLimit))
        lblCount->setText(QStringLiteral("The newest %1 examinations found are listed; narrow the search for "
                                         "older ones.")
                              .arg(kListLimit));
    else
        lblCount->setText(found->size() == 1 ? QStringLiteral("1 examination")
                                             : QStringLiteral("%1 examinations").arg(found->size()));
    // The waiting part is added to either count text, for example "12 examinations, 2 waiting on
    // this workstation for the archive server".
    if (waiting > 0)
        lblCount->setText(
            lblCount->text() +
            QStringLiteral(", %1 waiting on this workstation for the archive server").arg(waiting));
}

void frmArchive::outboxChanged(int waiting) {
    // A draining outbox changes many times in a row: the list is read again once it settles. A
    // retry that sent nothing changes nothing.
    if (waiting == m_waiting) return;
    // While the window is hidden, only the count is kept; showEvent searches anew when the window
    // is shown again. Restarting the single-shot timer on each change runs refresh 300 ms after
    // the last change.
    m_waiting = waiting;
    if (isVisible()) m_refresh.start();
}

// search makes the first row current. If the row remembered here is still listed, it is made
// current again; otherwise the first row stays current.
void frmArchive::refresh() {
    const QString selected = selectedId();
    search();
    for (int i = 0; i < lstExams->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = lstExams->topLevelItem(i);
        if (item->data(ColDate, Qt::UserRole).toString() == selected) {
            lstExams->setCurrentItem(item);
            break;
        }
    }
}

QString frmArchive::selectedId() const {
    const QTreeWidgetItem* item = lstExams->currentItem();
    return item ? item->data(ColDate, Qt::UserRole).toString() : QString();
}

void frmArchive::openSelected() {
    if (m_typing.isActive()) search(); // Enter right after typing opens what the typed text finds
    const QString id = selectedId();
    // With no row selected, nothing is emitted.
    if (id.isEmpty()) return;
    emit examinationChosen(id);
}

// Esc and Enter are handled here and not passed to QWidget; every other key goes on as usual.
void frmArchive::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        openSelected();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool frmArchive::eventFilter(QObject* watched, QEvent* event) {
    // From the search boxes the arrow keys move through the list, so the hands stay on the keys.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down || key->key() == Qt::Key_Up || key->key() == Qt::Key_PageDown ||
            key->key() == Qt::Key_PageUp) {
            // The key goes straight to the list, and returning true keeps the search box from
            // seeing it, so the caret stays put. Other keys and events reach the boxes as usual.
            QCoreApplication::sendEvent(lstExams, event);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orvi
