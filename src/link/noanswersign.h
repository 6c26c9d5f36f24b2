#pragma once
// A scanner that stops answering is shown: after kNoAnswerMs of scanning without a valid frame a
// sign appears beside the link status (which keeps its own texts), naming the line the scanner
// should answer on. Stopping the scan does not take it away: no valid frame has come, and the
// operator must still see why. The next valid frame, a new start or another port does.
#include <QObject>
#include <QTimer>

class QLabel;

namespace orvi {

class MainForm;
class ScannerLink;

inline constexpr int kNoAnswerMs = 3000;

class NoAnswerSign final : public QObject {
    Q_OBJECT
  public:
    NoAnswerSign(MainForm& form, ScannerLink& link);

    [[nodiscard]] QLabel* label() const { return m_label; }
    [[nodiscard]] QTimer& silence() { return m_silence; }
    // A new start or another port: whatever was shown belonged to the scan before.
    void reset();
    // The scan stopped: nothing more is expected, so nothing more is counted; a sign already
    // shown stays, since the scanner never answered.
    void scanStopped();
    // The silence timer ran out (tests call it in the timer's place).
    void silenceTooLong();

  private:
    void requestSent();
    void exchangeFinished(bool accepted);

    MainForm& m_form;
    QLabel* m_label = nullptr;
    QTimer m_silence;
};

} // namespace orvi
