// The yardstick for start-up: a bare Qt Widgets window with the same start-up probe as the
// program.
#include "app/startupprobe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    orvi::StartupProbe::installIfAsked(app);
    QWidget w;
    w.setWindowTitle(QStringLiteral("bare"));
    w.resize(640, 480);
    w.show();
    return QApplication::exec();
}
