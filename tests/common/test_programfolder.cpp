// Where the program writes: beside a portable build's executable, or in the user's data folder
// of an installed program, which gets its own copy of the shipped template.
#include "common/programfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace orvi;

namespace {
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A prefix laid out as the package installs it: bin/ for the program, share/orvi/ for the
// template, and a home folder with the user's data folder still missing.
class InstalledLayout : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_root.isValid());
        QDir().mkpath(bin());
        writeFile(share() + "/ascan.html", "<html>template</html>");
        writeFile(share() + "/images/logo.png", "png");
    }
    QString bin() const { return m_root.filePath("usr/bin"); }
    QString share() const { return m_root.filePath("usr/share/orvi"); }
    QString userData() const { return m_root.filePath("home/.local/share/Orvi"); }
    QTemporaryDir m_root;
};
} // namespace

TEST_F(InstalledLayout, WritesIntoTheUserDataFolderWithACopyOfTheTemplate) {
    const ProgramFolderChoice choice = chooseProgramFolder(bin(), userData());
    EXPECT_EQ(choice.folder, userData());
    EXPECT_EQ(choice.shareFolder, QDir::cleanPath(share()));
    QString error;
    ASSERT_TRUE(prepareProgramFolder(choice, &error)) << error.toStdString();
    EXPECT_EQ(readFile(userData() + "/ascan.html"), "<html>template</html>");
    EXPECT_EQ(readFile(userData() + "/images/logo.png"), "png");
    EXPECT_FALSE(QFile::exists(userData() + "/ascan.html.part"));
    EXPECT_TRUE(QFileInfo(userData() + "/ascan.html").isWritable());

    // programFile() is where the settings, the reports and the port links now go.
    setProgramFolder(choice.folder);
    EXPECT_EQ(programFile("CommSett.Dat"), userData() + "/CommSett.Dat");
    setProgramFolder(QString());
}

TEST_F(InstalledLayout, KeepsTheUsersOwnTemplate) {
    writeFile(userData() + "/ascan.html", "edited by the clinic");
    ASSERT_TRUE(prepareProgramFolder(chooseProgramFolder(bin(), userData())));
    EXPECT_EQ(readFile(userData() + "/ascan.html"), "edited by the clinic");
    EXPECT_EQ(readFile(userData() + "/images/logo.png"), "png"); // a missing one still comes
}

TEST_F(InstalledLayout, ReportsAUserFolderThatCannotBeMade) {
    writeFile(m_root.filePath("home/.local/share"), "a file where the folder should be");
    QString error;
    EXPECT_FALSE(prepareProgramFolder(chooseProgramFolder(bin(), userData()), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(PortableBuild, KeepsEverythingBesideTheExecutable) {
    QTemporaryDir root;
    const QString bin = root.filePath("build/bin");
    QDir().mkpath(bin);
    const ProgramFolderChoice choice = chooseProgramFolder(bin, root.filePath("home/.local/share/Orvi"));
    EXPECT_EQ(choice.folder, bin);
    EXPECT_TRUE(choice.shareFolder.isEmpty());
    EXPECT_TRUE(prepareProgramFolder(choice));
    EXPECT_FALSE(QFile::exists(root.filePath("home")));
}
