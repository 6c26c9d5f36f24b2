#include "support/recordingui.h"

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
    return buttons == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
}

QStringList RecordingUi::texts() const {
    QStringList out;
    for (const auto& m : messages)
        out << m.text;
    return out;
}

} // namespace orvi::test
