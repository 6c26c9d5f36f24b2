// The program's entry point: one QApplication, the production UI services, and Main.
#include "app/frmpatn.h"
#include "app/startupprobe.h"
#include "model/uiservices_qt.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvi"));
    orvi::StartupProbe::installIfAsked(app);
    orvi::QtUiServices services;
    orvi::setUi(&services);
    std::unique_ptr<orvi::frmPatn> window = orvi::Main();
    if (!window)
        return 0;
    services.setParentWindow(window.get());
    const int rc = QApplication::exec();
    window.reset();
    orvi::setUi(nullptr);
    return rc;
}
