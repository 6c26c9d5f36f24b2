// The program's entry point: one QApplication, the production UI services, and Main.
#include "app/frmpatn.h"
#include "app/startupprobe.h"
#include "common/errorreport.h"
#include "common/programfolder.h"
#include "model/uiservices_qt.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Orvi"));
    orvi::StartupProbe::installIfAsked(app);
    orvi::QtUiServices services;
    orvi::setUi(&services);
    // Installed, the program writes into the user's data folder (with a copy of the template);
    // a portable build writes beside the executable.
    QString folderError;
    if (!orvi::setupProgramFolder(&folderError))
        orvi::reportError(folderError, QStringLiteral("GenModule"), QStringLiteral("Main"));
    std::unique_ptr<orvi::frmPatn> window = orvi::Main();
    if (!window)
        return 0;
    services.setParentWindow(window.get());
    const int rc = QApplication::exec();
    window.reset();
    orvi::setUi(nullptr);
    return rc;
}
