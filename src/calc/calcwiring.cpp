#include "calc/calcwiring.h"

#include "model/mainform.h"
#include "calc/calcpass.h"
#include "calc/checksview.h"
#include "common/trap.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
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

class CalcEventFilter final : public QObject {
  public:
    CalcEventFilter(MainForm& form, QObject* parent) : QObject(parent), m_form(form) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        // A field being destroyed is no longer a QLineEdit; the window is then going away and
        // nothing must be validated.
        auto* edit = qobject_cast<QLineEdit*>(watched);
        if (!edit || QCoreApplication::closingDown()) return false;
        if (edit == m_form.txtALX) {
            if (event->type() == QEvent::FocusOut &&
                movesToAnotherControl(static_cast<QFocusEvent*>(event)->reason()))
                txtALX_Validate(m_form);
            return false;
        }
        const int index = indexOf(edit);
        if (index < 0) return false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = keyAsciiOf(*static_cast<QKeyEvent*>(event));
            if (key == 0) return false;
            return txtFld_KeyPress(m_form, index, key) == 0;
        }
        case QEvent::FocusIn: {
            txtFld_GotFocus(m_form, index);
            // A mouse click places the caret after the focus arrives; select again once the
            // click has been handled.
            if (static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason) {
                QPointer<QLineEdit> guard(edit);
                MainForm* form = &m_form;
                QTimer::singleShot(0, edit, [guard, form, index] {
                    if (guard && guard->hasFocus()) txtFld_GotFocus(*form, index);
                });
            }
            return false;
        }
        case QEvent::FocusOut:
            if (movesToAnotherControl(static_cast<QFocusEvent*>(event)->reason()))
                txtFld_Validate(m_form, index);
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

    MainForm& m_form;
};

} // namespace

void installCalc(MainForm& form) {
    form.hooks.calcAvgSD = [&form] { CalcAvgSD(form); };
    auto* filter = new CalcEventFilter(form, form.root);
    for (QLineEdit* field : form.txtFld)
        if (field) field->installEventFilter(filter);
    if (form.txtALX) form.txtALX->installEventFilter(filter);
    // Taking the focus validates the field that was left; the click then runs the pass.
    if (form.cmdCalculate) {
        form.cmdCalculate->setFocusPolicy(Qt::StrongFocus);
        QObject::connect(form.cmdCalculate, &QPushButton::clicked, form.root,
                         [&form] { trapped("cmdCalculate_Click", [&form] { form.calcAvgSD(); }); });
    }
    installChecks(form);
}

} // namespace orvi
