// Start-up in a process of its own, so that nothing another test showed has loaded an image
// plugin before: the main window is shown and painted whole without loading any, since it shows
// no image in a plugin's format.
#include "app/frmpatn.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace orvi;

namespace {

QStringList loadedImagePlugins() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return {QStringLiteral("(no /proc/self/maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n'))
        if (line.contains("/imageformats/"))
            found << QString::fromLocal8Bit(line.mid(line.lastIndexOf(' ') + 1));
    found.removeDuplicates();
    return found;
}

TEST(StartUp, PaintsTheWindowWithoutLoadingImagePlugins) {
    test::TempProgramFolder folder;
    test::RecordingUi ui;
    ASSERT_TRUE(loadedImagePlugins().isEmpty());
    auto w = Main();
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    const QPixmap painted = w->grab(); // every frame, label and grid drawn once
    EXPECT_FALSE(painted.isNull());
    EXPECT_TRUE(loadedImagePlugins().isEmpty()) << loadedImagePlugins().join(QLatin1Char(' ')).toStdString();
}

} // namespace
