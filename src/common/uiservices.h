#pragma once
// Everything the window procedures do that reaches past the process or blocks on the user goes
// through this interface: production gives it Qt's dialogs and clock, tests a recorder that
// answers message boxes in advance so nothing modal ever waits.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>

class QPagedPaintDevice;
class QWidget;

namespace orvi {

enum class MsgButtons { Ok, OkCancel, YesNo };
enum class MsgIcon { None, Critical, Question, Exclamation, Information };
enum class MsgResult { Ok, Cancel, Yes, No };

class UiServices {
public:
    virtual ~UiServices() = default;
    // An empty title means the application's default title.
    virtual MsgResult messageBox(const QString& text, const QString& title = QString(),
                                 MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None) = 0;
    // A message box that belongs to one window of the program (owner): shown over it, and closing
    // it returns there without raising any other window. Services without windows show it as any.
    virtual MsgResult messageBoxFor(QWidget* owner, const QString& text, const QString& title = QString(),
                                    MsgButtons buttons = MsgButtons::Ok, MsgIcon icon = MsgIcon::None) {
        Q_UNUSED(owner);
        return messageBox(text, title, buttons, icon);
    }
    virtual void beep() = 0;
    // Key strings as the window procedures write them: "{TAB}", "{Home}+{End}".
    virtual void sendKeys(const QString& keys) = 0;
    // Opens an address with the desktop's default handler; false when nothing could be started.
    virtual bool openUrl(const QString& url) = 0;
    // Starts another program without waiting for it; false when it could not be started.
    virtual bool startProgram(const QString& program, const QStringList& arguments) {
        Q_UNUSED(program);
        Q_UNUSED(arguments);
        return false;
    }
    virtual QDateTime now() = 0;
    // The hourglass over every window of the program while a long step runs; false restores
    // the pointer. Headless services ignore it.
    virtual void setBusyCursor(bool busy) { Q_UNUSED(busy); }

    // Shows the print dialog (its printers include a PDF file); when the user accepts, render draws
    // the pages on the chosen printer. False when cancelled or when nothing could be printed.
    virtual bool printWithPrompt(const QString& jobName, const std::function<void(QPagedPaintDevice&)>& render) {
        Q_UNUSED(jobName);
        Q_UNUSED(render);
        return false;
    }
    // Shows the print preview of the pages render draws; false when it could not be shown.
    virtual bool printPreviewWithPrompt(const QString& jobName,
                                        const std::function<void(QPagedPaintDevice&)>& render) {
        Q_UNUSED(jobName);
        Q_UNUSED(render);
        return false;
    }
};

// The program-wide services; set once at start (production) or per test.
UiServices& ui();
void setUi(UiServices* services);

} // namespace orvi
