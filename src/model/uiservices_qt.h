#pragma once
#include "common/uiservices.h"

#include <QWidget>
#include <QPointer>

namespace orvi {

// Production UI services: Qt message boxes parented to the main window, the desktop's beep,
// key events posted to the focus widget, and the desktop's URL handler.
class QtUiServices final : public UiServices {
public:
    void setParentWindow(QWidget* w) { m_parent = w; }
    MsgResult messageBox(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) override;
    MsgResult messageBoxFor(QWidget* owner, const QString& text, const QString& title, MsgButtons buttons,
                            MsgIcon icon) override;
    void beep() override;
    void sendKeys(const QString& keys) override;
    bool openUrl(const QString& url) override;
    bool startProgram(const QString& program, const QStringList& arguments) override;
    QDateTime now() override { return QDateTime::currentDateTime(); }
    void setBusyCursor(bool busy) override;
    bool printWithPrompt(const QString& jobName, const std::function<void(QPagedPaintDevice&)>& render) override;
    bool printPreviewWithPrompt(const QString& jobName,
                                const std::function<void(QPagedPaintDevice&)>& render) override;

private:
    MsgResult showBox(QWidget* parent, const QString& text, const QString& title, MsgButtons buttons,
                      MsgIcon icon);
    QPointer<QWidget> m_parent;
    bool m_busy = false; // the override cursor is pushed once and popped once
};

} // namespace orvi
