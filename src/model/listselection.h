#pragma once
// One signal for every selection of a list: a selection made in code that changes the item, and
// every selection by the user, also of the item already shown. A user's selection that changes
// the item is reported once, although the list announces it twice (index changed, activated).
#include <QObject>

class QComboBox;

namespace orvi {

class ListSelection final : public QObject {
    Q_OBJECT
  public:
    // The notifier of a list, created on first use; it lives as long as the list.
    static ListSelection* of(QComboBox* list);

  signals:
    void selected(int index);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    explicit ListSelection(QComboBox* list);
    void indexChanged(int index);
    void activated(int index);

    QComboBox* m_list;
    // Set when the index changed since the user last acted on the list: the activation that
    // follows in the same action was already reported.
    bool m_changedInThisAction = false;
};

} // namespace orvi
