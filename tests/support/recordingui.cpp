/*
 * Stands in for the program's UI services in tests. Each call is recorded in public members for
 * the test to inspect. Message boxes are answered from the answers queue, and print dialogs from
 * printAnswers. Pages are drawn into an in-memory A4 PDF. The constructor installs the object
 * program-wide and the destructor uninstalls it.
 */
#include "support/recordingui.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>

namespace orvi::test {

RecordingUi::RecordingUi() { setUi(this); }
RecordingUi::~RecordingUi() { setUi(nullptr); }

MsgResult RecordingUi::messageBox(const QString& text, const QString& title, MsgButtons buttons, MsgIcon icon) {
    messages.push_back({text, title, buttons, icon});
    if (!answers.empty()) {
        const MsgResult r = answers.front();
        answers.pop_front();
        return r;
    }
    // With the queue empty, a Yes/No box is answered Yes and every other kind Ok.
    return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
}

MsgResult RecordingUi::messageBoxFor(QWidget* owner, const QString& text, const QString& title,
                                     MsgButtons buttons, MsgIcon icon) {
    const MsgResult r = messageBox(text, title, buttons, icon);
    // messageBox has just appended this box's record, so back() is that record.
    messages.back().owner = owner;
    return r;
}

QStringList RecordingUi::texts() const {
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

} // namespace orvi::test

namespace orvi::test {

namespace {
QByteArray renderToPdf(const QString& jobName, const std::function<void(QPagedPaintDevice&)>& render) {
    QByteArray pdf;
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    {
        // The writer lives in its own scope so its destruction completes the document in pdf
        // before the buffer closes.
        QPdfWriter writer(&buffer);
        writer.setTitle(jobName);
        writer.setResolution(300);
        writer.setPageSize(QPageSize(QPageSize::A4));
        render(writer);
    }
    buffer.close();
    return pdf;
}
} // namespace

bool RecordingUi::printWithPrompt(const QString& jobName, const std::function<void(QPagedPaintDevice&)>& render) {
    printJobs << jobName;
    bool print = true;
    if (!printAnswers.empty()) {
        print = printAnswers.front();
        printAnswers.pop_front();
    }
    // A cancelled print leaves lastPrintedPdf holding the previous job's PDF.
    if (!print)
        return false;
    lastPrintedPdf = renderToPdf(jobName, render);
    // A render that produced no bytes counts as a failed print.
    return !lastPrintedPdf.isEmpty();
}

bool RecordingUi::printPreviewWithPrompt(const QString& jobName,
                                         const std::function<void(QPagedPaintDevice&)>& render) {
    previewJobs << jobName;
    // A preview is never cancelled: it always renders and returns true.
    lastPrintedPdf = renderToPdf(jobName, render);
    return true;
}

} // namespace orvi::test
