#pragma once
// Start-up timing for the start-up benchmark. With ORVI_STARTUP_PROBE set, the program prints
// when its first window was mapped (first expose) and when its first paint had gone out, in
// CLOCK_MONOTONIC nanoseconds, and then quits. Without the variable nothing is installed.
// Header-only and Qt-only, so the bare comparison window uses the very same probe.
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <time.h>

namespace orvi {

class StartupProbe final : public QObject {
  public:
    using QObject::QObject;

    static void installIfAsked(QCoreApplication& app) {
        if (qEnvironmentVariableIsSet("ORVI_STARTUP_PROBE")) app.installEventFilter(new StartupProbe(&app));
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Expose && m_mapped == 0) {
            auto* w = qobject_cast<QWindow*>(watched);
            if (w && w->isExposed()) m_mapped = now();
        } else if (event->type() == QEvent::Paint && !m_paintSeen) {
            auto* w = qobject_cast<QWidget*>(watched);
            if (w && w->isWindow()) {
                m_paintSeen = true;
                // The whole window paints and flushes in this pass; the timer runs after it.
                QTimer::singleShot(0, this, [this] {
                    std::printf("mapped_ns=%lld painted_ns=%lld\n", m_mapped, now());
                    std::fflush(stdout);
                    QCoreApplication::quit();
                });
            }
        }
        return false;
    }

  private:
    static long long now() {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
    }
    long long m_mapped = 0;
    bool m_paintSeen = false;
};

} // namespace orvi
