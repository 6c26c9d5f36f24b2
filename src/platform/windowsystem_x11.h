#pragma once
// Windows of an X11 display through its own connection (libxcb), so it works whatever Qt
// platform plugin the program runs on. A display that cannot be reached has no windows.
#include "platform/windowsystem.h"

#include <QByteArray>
#include <vector>

struct xcb_connection_t;

namespace orvi {

class X11WindowSystem final : public WindowSystem {
  public:
    // An empty name means $DISPLAY. The connection is made on first use.
    explicit X11WindowSystem(QByteArray displayName = QByteArray());
    ~X11WindowSystem() override;
    X11WindowSystem(const X11WindowSystem&) = delete;
    X11WindowSystem& operator=(const X11WindowSystem&) = delete;

    [[nodiscard]] WindowId findTopLevelWindow(const QString& title) override;
    bool requestClose(WindowId window) override;
    void awaitClose(WindowId window, int timeoutMs) override;
    [[nodiscard]] bool isWindow(WindowId window) override;

    [[nodiscard]] bool connected();

  private:
    [[nodiscard]] std::vector<quint32> topLevelCandidates();
    [[nodiscard]] std::vector<quint32> children(quint32 window);
    [[nodiscard]] bool titleIs(quint32 window, const QByteArray& utf8, const QByteArray& latin1);
    [[nodiscard]] QByteArray property(quint32 window, quint32 atom, quint32 type,
                                      quint32* actualType = nullptr);
    quint32 atom(const char* name);
    void dropPendingEvents();

    QByteArray m_displayName;
    xcb_connection_t* m_conn = nullptr;
    bool m_tried = false;
    quint32 m_root = 0;
    quint32 m_netClientList = 0, m_netWmName = 0, m_utf8String = 0, m_wmProtocols = 0, m_wmDeleteWindow = 0;
};

} // namespace orvi
