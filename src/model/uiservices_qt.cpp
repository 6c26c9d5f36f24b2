/*
 * Implements the Qt side of UiServices, covering modal message boxes built from the program's own
 * button and icon enums, the desktop beep, synthetic key presses, detached program starts, a wait
 * cursor, printing, print preview and opening URLs. Message boxes are parented to the given owner
 * or else to m_parent. m_parent is a QPointer, so it reads as null once that window is gone. The
 * print dialogs prefer whichever window is active at the time of the call.
 */
#include "model/uiservices_qt.h"

#include "common/errorreport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QUrl>

namespace orvi {

MsgResult QtUiServices::messageBox(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) {
    return showBox(m_parent, text, title, buttons, icon);
}

MsgResult QtUiServices::messageBoxFor(QWidget* owner, const QString& text, const QString& title,
                                      MsgButtons buttons, MsgIcon icon) {
    // A null owner falls back to m_parent; when that window has been destroyed too, the box opens
    // with no parent.
    return showBox(owner ? owner : m_parent.data(), text, title, buttons, icon);
}

MsgResult QtUiServices::showBox(QWidget* parent, const QString& text, const QString& title, MsgButtons buttons,
                                MsgIcon icon) {
    QMessageBox box(parent);
    box.setText(text);
    // An empty title is replaced by the program name, so no box appears untitled.
    box.setWindowTitle(title.isEmpty() ? QString::fromLatin1(kProgramName) : title);
    switch (icon) {
    case MsgIcon::Critical: box.setIcon(QMessageBox::Critical); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // exec() returns the standard button that closed the box; Ok and any code not listed are both
    // reported as MsgResult::Ok.
    switch (box.exec()) {
    case QMessageBox::Cancel: return MsgResult::Cancel;
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    default: return MsgResult::Ok;
    }
}

void QtUiServices::beep() { QApplication::beep(); }

// Only the two key strings below are recognised, compared after toUpper so "{tab}" also works; any
// other string posts nothing. The events are queued, so they reach the widget after the caller
// returns to the event loop.
void QtUiServices::sendKeys(const QString& keys) {
    QWidget* target = QApplication::focusWidget();
    if (!target)
        return;
    // Each key is posted as a press followed by a release with the same modifiers, the order a
    // widget expects from a real keystroke.
    auto post = [target](int key, Qt::KeyboardModifiers mods) {
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, mods));
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, mods));
    };
    const QString k = keys.toUpper();
    if (k == QLatin1String("{TAB}")) {
        post(Qt::Key_Tab, Qt::NoModifier);
    } else if (k == QLatin1String("{HOME}+{END}")) {
        post(Qt::Key_Home, Qt::NoModifier);
        // Home followed by Shift+End moves the cursor to the start and then selects through to the
        // end.
        post(Qt::Key_End, Qt::ShiftModifier);
    }
}

bool QtUiServices::startProgram(const QString& program, const QStringList& arguments) {
    // The program runs on its own; true means only that it started, not that it finished or
    // succeeded.
    return QProcess::startDetached(program, arguments);
}

void QtUiServices::setBusyCursor(bool busy) {
    // Calls that repeat the current state do nothing. For example, true, true, false leaves no
    // override cursor on the stack, because the second true pushes nothing.
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

bool QtUiServices::printWithPrompt(const QString& jobName, const std::function<void(QPagedPaintDevice&)>& render) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    // Over the window that asked (the report viewer), not behind it.
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : m_parent.data();
    QPrintDialog dialog(&printer, owner);
    // A cancelled dialog returns false without calling render.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    render(printer);
    // Success is judged only by the printer's state after render has painted the pages.
    return printer.printerState() != QPrinter::Error;
}

bool QtUiServices::printPreviewWithPrompt(const QString& jobName,
                                          const std::function<void(QPagedPaintDevice&)>& render) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(jobName);
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : m_parent.data();
    QPrintPreviewDialog dialog(&printer, owner);
    // The preview calls render each time it needs the pages drawn; capturing render by reference
    // holds because exec() blocks until the dialog closes within this scope.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog, [&render](QPrinter* p) { render(*p); });
    dialog.exec();
    // True in every case, whether or not the user printed from the preview.
    return true;
}

bool QtUiServices::openUrl(const QString& url) {
    // fromUserInput accepts loose input: a bare host name becomes an http URL, and a local path
    // becomes a file URL.
    QUrl u = QUrl::fromUserInput(url);
    return QDesktopServices::openUrl(u);
}

} // namespace orvi
