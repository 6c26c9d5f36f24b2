#pragma once
// What every report test stands on: recorded UI services, a temporary program folder, a
// registry that knows a browser and a spreadsheet program, a window system with scripted
// windows, and a real SQLite database.
#include "platform/windowsystem.h"
#include "support/memoryregistry.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <QMap>
#include <QSqlDatabase>
#include <gtest/gtest.h>

namespace orvi::test {

inline const QString kBrowser = QStringLiteral("/opt/web/bin/webview");
inline const QString kSpreadsheet = QStringLiteral("/opt/office/bin/sheets");

// Windows by title. A window goes after it has been asked to close `asksToClose` times; with
// -1 it never goes.
class ScriptedWindows final : public WindowSystem {
  public:
    ScriptedWindows() { setWindowSystem(this); }
    ~ScriptedWindows() override { setWindowSystem(nullptr); }
    ScriptedWindows(const ScriptedWindows&) = delete;
    ScriptedWindows& operator=(const ScriptedWindows&) = delete;

    void open(const QString& title, int asksToClose) { m_windows[title] = {++m_nextId, asksToClose}; }
    WindowId findTopLevelWindow(const QString& title) override {
        ++finds;
        const auto it = m_windows.constFind(title);
        return it == m_windows.constEnd() ? 0 : it->id;
    }
    bool requestClose(WindowId window) override {
        for (auto it = m_windows.begin(); it != m_windows.end(); ++it) {
            if (it->id != window) continue;
            ++requests;
            if (it->asks > 0 && --it->asks == 0) m_windows.erase(it);
            return true;
        }
        return false;
    }
    void awaitClose(WindowId, int) override {}
    bool isWindow(WindowId window) override {
        for (const auto& w : m_windows)
            if (w.id == window) return true;
        return false;
    }
    int finds = 0;
    int requests = 0;

  private:
    struct Window {
        WindowId id;
        int asks;
    };
    QMap<QString, Window> m_windows;
    WindowId m_nextId = 100;
};

class ReportFixture : public ::testing::Test {
  protected:
    ReportFixture();
    ~ReportFixture() override;

    // Runs statements against the test's database.
    void exec(const QStringList& statements);
    [[nodiscard]] QSqlDatabase db() const;
    [[nodiscard]] QByteArray readFile(const QString& path) const;
    // Compares with golden/<name>; ORVI_UPDATE_GOLDEN=1 writes the file instead.
    void expectGolden(const QString& name, const QByteArray& actual) const;

    RecordingUi ui;
    TempProgramFolder folder;
    MemoryRegistry reg;
    ScriptedWindows windows;
    QString connection;
};

} // namespace orvi::test
