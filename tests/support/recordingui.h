#pragma once
// UI services for tests: records every message box, beep, key string and opened address, and
// answers message boxes from a queue (default: the first button).
#include "common/uiservices.h"

#include <QStringList>
#include <deque>
#include <vector>

namespace orvi::test {

struct ShownMessage {
    QString text, title;
    MsgButtons buttons;
    MsgIcon icon;
    const QWidget* owner = nullptr; // the window the box belongs to; null: the main window
};

class RecordingUi final : public UiServices {
public:
    RecordingUi();  // installs itself as the program-wide services
    ~RecordingUi() override; // restores the fallback

    MsgResult messageBox(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) override;
    MsgResult messageBoxFor(QWidget* owner, const QString& text, const QString& title, MsgButtons buttons,
                            MsgIcon icon) override;
    void beep() override { ++beeps; }
    void sendKeys(const QString& keys) override { sentKeys << keys; }
    bool openUrl(const QString& url) override {
        openedUrls << url;
        return true;
    }
    bool startProgram(const QString& program, const QStringList& arguments) override {
        startedPrograms << (QStringList{program} + arguments).join(QLatin1Char(' '));
        return true;
    }
    QDateTime now() override { return clock.isValid() ? clock : QDateTime::currentDateTime(); }
    void setBusyCursor(bool busy) override { busyCursorSteps << busy; }
    // The print dialog: answered from printAnswers (true prints, the default; false cancels). An
    // accepted print, and every preview, draws its pages into a PDF kept in lastPrintedPdf.
    bool printWithPrompt(const QString& jobName, const std::function<void(QPagedPaintDevice&)>& render) override;
    bool printPreviewWithPrompt(const QString& jobName,
                                const std::function<void(QPagedPaintDevice&)>& render) override;

    void answerNext(MsgResult r) { answers.push_back(r); }
    [[nodiscard]] QStringList texts() const;

    std::vector<ShownMessage> messages;
    std::deque<MsgResult> answers;
    int beeps = 0;
    QStringList sentKeys;
    QStringList openedUrls;
    QStringList startedPrograms;
    QDateTime clock; // invalid: the real clock
    QList<bool> busyCursorSteps; // every hourglass on (true) and off (false), in order
    std::deque<bool> printAnswers;
    QStringList printJobs;   // every print dialog shown, by job name
    QStringList previewJobs; // every preview shown, by job name
    QByteArray lastPrintedPdf;
};

} // namespace orvi::test
