#include "calc/calcwiring.h"

#include "calc/calcpass.h"
#include "calc/checksview.h"
#include "common/trap.h"
#include "common/uiservices.h"
#include "model/mainform.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

namespace orvi {
namespace {

constexpr int kBackspace = 8;

// Focus that leaves for a popup or another window is not the operator moving on to another
// control, so it must not run a field's validation.
bool movesToAnotherControl(Qt::FocusReason reason) {
    return reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// The key code the field handlers expect: Backspace 8, otherwise the printable character's
// code; 0 for keys that type nothing (arrows, Delete, Enter, ...), which are left alone.
int keyAsciiOf(const QKeyEvent& event) {
    if (event.key() == Qt::Key_Backspace) return kBackspace;
    const QString text = event.text();
    if (text.size() == 1 && text.at(0).isPrint()) return text.at(0).unicode();
    return 0;
}

// The boxes that take only a number, judged key by key: K1, K2 and the axial length box.
bool takesANumber(const MainForm& form, const QLineEdit* edit) {
    return edit == form.txtALX || edit == form.txtFld[3] || edit == form.txtFld[4];
}

class CalcEventFilter final : public QObject {
  public:
    CalcEventFilter(MainForm& form, QObject* parent) : QObject(parent), m_form(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A field being destroyed is no longer a QLineEdit; the window is then going away and
        // nothing must be validated.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit || QCoreApplication::closingDown()) return false;
        const bool alx = edit == m_form.txtALX;
        const int index = alx ? -1 : indexOf(edit);
        if (!alx && index < 0) return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto* keyEvent = static_cast<QKeyEvent*>(event);
            if (takesANumber(m_form, edit) && keyEvent->matches(QKeySequence::Paste)) {
                pasteAsTyped(*edit, QGuiApplication::clipboard()->text());
                return true;
            }
            const int key = keyAsciiOf(*keyEvent);
            if (key == 0) return false;
            const int delivered = alx ? txtALX_KeyPress(m_form, key) : txtFld_KeyPress(m_form, index, key);
            if (delivered != 0) return false;
            ui().beep(); // a refused key is never refused silently
            return true;
        }
        case QEvent::ContextMenu:
            if (!takesANumber(m_form, edit)) return false;
            showContextMenu(*edit, static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        case QEvent::MouseButtonRelease:
            // The middle button pastes the selection where the platform has one.
            if (takesANumber(m_form, edit) &&
                static_cast<QMouseEvent*>(event)->button() == Qt::MiddleButton &&
                QGuiApplication::clipboard()->supportsSelection()) {
                pasteAsTyped(*edit, QGuiApplication::clipboard()->text(QClipboard::Selection));
                return true;
            }
            return false;
        case QEvent::FocusIn: {
            selectAllOf(*edit);
            // A mouse click places the caret after the focus arrives; select again once the
            // click has been handled.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                QPointer<QLineEdit> guard(edit);
                QTimer::singleShot(0, edit, [this, guard] {
                    if (guard && guard->hasFocus()) selectAllOf(*guard);
                });
            }
            return false;
        }
        case QEvent::FocusOut:
            if (movesToAnotherControl(static_cast<QFocusEvent*>(event)->reason())) {
                if (alx)
                    txtALX_Validate(m_form);
                else
                    txtFld_Validate(m_form, index);
            }
            return false;
        default:
            return false;
        }
    }

  private:
    int indexOf(const QLineEdit* edit) const {
        for (size_t i = 0; i < m_form.txtFld.size(); ++i)
            if (m_form.txtFld[i] == edit) return int(i);
        return -1;
    }

    void selectAllOf(QLineEdit& edit) {
        if (&edit == m_form.txtALX)
            edit.selectAll();
        else if (const int index = indexOf(&edit); index >= 0)
            txtFld_GotFocus(m_form, index);
    }

    // A paste is taken only when typing its characters one by one would have been; otherwise
    // nothing of it goes in, and the refusal beeps like a refused key.
    void pasteAsTyped(QLineEdit& edit, const QString& text) {
        TextBoxState state = textBoxState(edit);
        for (QChar c : text) {
            if (numberBoxKey(m_form, edit, state, c.unicode()) == 0) {
                ui().beep();
                return;
            }
            state = typeInto(state, c);
        }
        edit.insert(text);
    }

    // The box's own menu, with Paste going through the same test as a typed paste.
    void showContextMenu(QLineEdit& edit, const QPoint& at) {
        QMenu* menu = edit.createStandardContextMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        for (QAction* action : menu->actions()) {
            if (!action->text().startsWith(QLatin1String("&Paste"))) continue;
            QObject::disconnect(action, &QAction::triggered, &edit, nullptr);
            QPointer<QLineEdit> guard(&edit);
            QObject::connect(action, &QAction::triggered, this, [this, guard] {
                if (guard) pasteAsTyped(*guard, QGuiApplication::clipboard()->text());
            });
        }
        menu->popup(at);
    }

    MainForm& m_form;
};

} // namespace

void installCalc(MainForm& form) {
    form.hooks.calcAvgSD = [&form] { CalcAvgSD(form); };
    auto* filter = new CalcEventFilter(form, form.root);
    for (QLineEdit* field : form.txtFld)
        if (field) field->installEventFilter(filter);
    if (form.txtALX) form.txtALX->installEventFilter(filter);
    // What is dropped into a number box would go in untested.
    for (QLineEdit* box : {form.txtFld[3], form.txtFld[4], form.txtALX})
        if (box) box->setAcceptDrops(false);
    // Taking the focus validates the field that was left; the click then runs the pass.
    if (form.cmdCalculate) {
        form.cmdCalculate->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(form.cmdCalculate, &QPushButton::clicked, form.root,
                         [&form] { trapped("cmdCalculate_Click", [&form] { form.calcAvgSD(); }); });
    }
    installChecks(form);
}

} // namespace orvi
