#include "common/uiservices.h"

namespace orvi {
namespace {
// Headless fallback so library code never dereferences null before the application set its
// services: it answers every question with its default button and shows nothing.
class NullUi final : public UiServices {
public:
    MsgResult messageBox(const QString&, const QString&, MsgButtons b, MsgIcon) override {
        return b == MsgButtons::YesNo ? MsgResult::Yes : MsgResult::Ok;
    }
    void beep() override {}
    void sendKeys(const QString&) override {}
    bool openUrl(const QString&) override { return false; }
    QDateTime now() override { return QDateTime::currentDateTime(); }
};
UiServices*& current() {
    static NullUi fallback;
    static UiServices* p = &fallback;
    return p;
}
} // namespace

UiServices& ui() { return *current(); }
void setUi(UiServices* services) {
    static NullUi fallback;
    current() = services ? services : &fallback;
}
} // namespace orvi
