#include "model/listselection.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>

namespace orvi {

ListSelection* ListSelection::of(QComboBox* list) {
    if (auto* existing = list->findChild<ListSelection*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ListSelection(list);
}

ListSelection::ListSelection(QComboBox* list) : QObject(list), m_list(list) {
    connect(list, &QComboBox::currentIndexChanged, this, &ListSelection::indexChanged);
    connect(list, &QComboBox::activated, this, &ListSelection::activated);
    // Every user action on the list starts with a key, a wheel turn or a click on the list
    // itself, or with its popup opening.
    list->installEventFilter(this);
    if (QWidget* popup = list->view()->parentWidget()) popup->installEventFilter(this);
}

bool ListSelection::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::InputMethod:
        if (watched == m_list) m_changedInThisAction = false;
        break;
    case QEvent::Show:
        if (watched != m_list) m_changedInThisAction = false;
        break;
    default:
        break;
    }
    return false;
}

void ListSelection::indexChanged(int index) {
    emit selected(index);
    // Set after the handlers ran: a handler that waits on a message box must not clear it.
    m_changedInThisAction = true;
}

void ListSelection::activated(int index) {
    if (m_changedInThisAction) {
        m_changedInThisAction = false;
        return;
    }
    emit selected(index);
}

} // namespace orvi
