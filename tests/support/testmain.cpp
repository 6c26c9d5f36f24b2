// Shared main for every test executable: a QApplication on the offscreen platform (so the
// real widgets can be created without a display) and a fixed English locale for formatting.
#include <QApplication>
#include <QLocale>
#include <QProcessEnvironment>
#include <QStringList>
#include <gtest/gtest.h>

namespace {

// The environment as the test runner handed it over, before main adds anything of its own.
QProcessEnvironment& launchEnvironment() {
    static QProcessEnvironment env;
    return env;
}

} // namespace

// Every variable the test set-up lists reaches every test, with its value: the locale, the
// platform and the sanitizer options decide what a test sees and how a fault is reported. A
// test run by hand outside ctest fails here unless it sets them the same way.
TEST(TestEnvironment, EveryListedVariableReachesTheTest) {
    const QStringList entries = QStringLiteral(ORVI_TEST_ENV).split(QLatin1Char('|'));
    ASSERT_GE(entries.size(), 2);
    for (const QString& entry : entries) {
        const auto eq = entry.indexOf(QLatin1Char('='));
        ASSERT_GT(eq, 0) << entry.toStdString();
        const QString name = entry.left(eq);
        EXPECT_TRUE(launchEnvironment().contains(name)) << name.toStdString() << " is not set";
        EXPECT_EQ(launchEnvironment().value(name), entry.mid(eq + 1)) << name.toStdString();
    }
}

int main(int argc, char** argv) {
    launchEnvironment() = QProcessEnvironment::systemEnvironment();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return RUN_ALL_TESTS();
}
