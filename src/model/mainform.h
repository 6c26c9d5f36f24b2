#pragma once
// The main window's shared state: every control, named and indexed as the window's procedures
// address them (txtFld[3], lbl[5], cmbFld[2], fgBR, fgIOL1[0]), and the members those procedures
// share (bytTrace, bComm_Poll, iReadIdx, dCalibOffset, ...). Subsystems receive a MainForm& and
// work on it; the Qt window frmPatn only shows it and wires events. Each control's objectName is
// its name with the index in brackets, e.g. "txtFld(3)".
#include "model/grid.h"
#include "model/othereye.h"
#include "model/picturebox.h"

#include <QByteArray>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace orvi {

class SerialPort;

// Calls between subsystems that would otherwise point both ways (the exchange draws the chart,
// the capture stops the scan, the grid runs the recalculation pass). The application fills them;
// an empty hook does nothing, so each subsystem can be tested on its own.
struct MainFormHooks {
    std::function<void()> dispChart;        // per-frame chart, detection, capture and pass
    std::function<void(int row)> dispChart1; // redraw a stored trace
    std::function<void()> calcAvgSD;        // the recalculation pass
    std::function<void()> startComm;        // run the exchange loop
    std::function<void()> stopScan;         // the stop branch of the Start/Stop button
    std::function<void()> freezeClick;      // the Freeze button's action
    std::function<void()> resumePolling;    // polling was switched on outside the exchange loop
    // Runs at the end of every recalculation pass that ran, with the axial length as the pass
    // read it from txtALX (before its two-decimal rewrite); shows the validation findings.
    std::function<void(double axialLengthEntered)> afterCalcAvgSD;
    // Runs when a report has been generated, before the viewer opens: files the examination in
    // the archive (a failure is reported and the report goes on).
    std::function<void()> archiveReport;
    // Runs when the viewer has saved an edited report: files the text as a new version.
    std::function<void(const QString& html)> archiveEditedReport;
    // The axial length the formulas use (txtALX) was set: the chart's caption follows it.
    std::function<void()> alxChanged;
};

class MainForm {
public:
    enum class GridKind { Table, Memory };

    // Creates every control with its designed caption, tooltip, maximum length and Tag, laid out
    // on root. port may be null (then a real serial port is created on first use by the link).
    explicit MainForm(GridKind gridKind = GridKind::Table);
    ~MainForm();
    MainForm(const MainForm&) = delete;
    MainForm& operator=(const MainForm&) = delete;

    // ---- containers ----
    QWidget* root = nullptr;    // the window's client area: fraMain plus the settings panel
    QWidget* fraMain = nullptr; // disabled while the settings panel is open
    QGroupBox* fraPatient = nullptr;  // "Patient Info :"
    QGroupBox* fraIOLInfo = nullptr;  // "Patient IOL Info :"
    QGroupBox* fraVelocity = nullptr; // "Velocity ( Mtr / Sec ) :"
    QGroupBox* fraBiometry = nullptr; // "Biometry Result (in mm) :"
    QGroupBox* FraGraph = nullptr;    // "Graph :"
    QGroupBox* fraIOLCalc = nullptr;  // "IOL Calculation :"
    QGroupBox* fraNote = nullptr;     // "Final Impression / Note :"
    std::array<QGroupBox*, 2> FraPCIOL{}; // "PC-IOL", "AC-IOL"

    // ---- control arrays ----
    std::array<QLineEdit*, 20> txtFld{};
    std::array<QComboBox*, 6> cmbFld{}; // only 2 (eye type) and 5 (formula) exist
    std::array<QLabel*, 12> lbl{};
    std::array<QLabel*, 2> lblFld{};
    std::array<QLabel*, 38> lblName{};
    std::array<QLabel*, 2> lblUnit{};
    std::array<QLabel*, 6> Label10{};
    std::array<Grid*, 2> fgIOL1{};
    Grid* fgBR = nullptr;

    // ---- single controls ----
    QLineEdit* txtALX = nullptr;
    QLabel* lblL = nullptr;
    QLabel* lblH = nullptr;
    PictureBox* Picture1 = nullptr;
    PictureBox* Picture2 = nullptr; // hidden printable copy
    QLabel* Label11 = nullptr;
    QPushButton* cmdStartComm = nullptr;
    QPushButton* cmdFREEZEDE = nullptr;
    QPushButton* cmdAUTOMAN = nullptr;
    QPushButton* cmdIMMCONTAC = nullptr;
    QPushButton* cmdContOnOff = nullptr;
    QPushButton* cmdGenerateReport = nullptr;
    QPushButton* cmdSettings = nullptr;
    QPushButton* cmdCalculate = nullptr;
    QPushButton* cmdEye = nullptr;
    QPushButton* cmdSex = nullptr;
    QPushButton* cmdCommand1 = nullptr;
    QPushButton* cmdPatients = nullptr; // opens the archive window
    QLabel* lblStatus = nullptr;
    QLabel* lblFS = nullptr;
    QLabel* lblPos = nullptr;
    QLabel* Image1 = nullptr;
    QLabel* lblThisProgram = nullptr;
    QLabel* lblEmailSupport = nullptr;
    QLabel* lblSupportQuellin = nullptr;
    QLabel* lblWwwQuellin = nullptr;
    // One line under the IOL results listing the validation findings of the last pass, empty
    // when there are none. Its text is the whole line even where the label is too narrow to
    // show it all (it then ends in an ellipsis); its tooltip lists the findings one a line.
    QLabel* lblChecks = nullptr;
    // Under the readings: "Calibration +0.50 mm in every distance" while the calibration factor
    // added to every measured distance is not 0, hidden otherwise (showCalibration).
    QLabel* lblCalib = nullptr;
    QTimer* Timer1 = nullptr; // answer timeout
    QTimer* Timer2 = nullptr; // request pacing
    QTimer* Timer3 = nullptr; // clock

    // ---- settings panel ----
    QGroupBox* FraCommunicationSettings = nullptr; // "Settings"
    QGroupBox* fraSystemSettings = nullptr;        // "System Settings"
    QGroupBox* fraHospitalSettings = nullptr;      // "Hospital Settings"
    QComboBox* cmbPort = nullptr;
    QComboBox* cmbBaudRate = nullptr;
    QComboBox* cmbDataBit = nullptr;
    QComboBox* cmbStopBit = nullptr;
    QComboBox* cmbParity = nullptr;
    QLineEdit* txtCF = nullptr;
    QLineEdit* txtHosp_Name = nullptr;
    QLineEdit* txtAddress = nullptr;
    QLineEdit* txtDrName = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdCancel = nullptr;

    // ---- serial control ----
    // Owned by the form when set; the link creates the platform's own port when none is set.
    SerialPort* MSComm1 = nullptr;
    void setSerialPort(std::unique_ptr<SerialPort> port);

    // ---- members ----
    std::array<quint8, 1001> bytTrace{};
    QByteArray aRx_Buf;
    bool bComm_Loop = false;
    bool bComm_Poll = false;
    bool bSend_Due = false;
    bool bTime_Out = false;
    bool bRx_Ok = false;
    bool bPortOpened = false;
    bool bFootSwitch = false;
    qint16 iReadIdx = 0;
    qint16 iSelRow = 0;
    qint16 iStableCnt = 0;
    double dCalibOffset = 0.0;

    // What the recalculation pass needs to know about its caller. bFramePass: the chart runs
    // the pass for a scanner frame, so the axial length in txtALX came from the readings, not
    // from the operator. bAverageToALX: a reading was captured, edited or cleared since the last
    // pass, so the next pass puts the new average into txtALX before the formulas use it.
    // iScanStarts counts the starts of the exchange (Start, De-Freeze), so a new scan is told
    // from further frames of the same one.
    bool bFramePass = false;
    bool bAverageToALX = false;
    quint32 iScanStarts = 0;

    // The latest examination of the other eye of this patient within the last 180 days, as the
    // archive found it; the validation compares the two eyes. Empty when there is none.
    std::optional<OtherEye> otherEye;
    // txtALX holds the axial length the formulas use. It changes only through setALX, on four
    // events: the readings changed (their average), a row of the readings grid was chosen (that
    // row's AL), the operator typed into the box and left it, the readings were emptied. Every
    // other recalculation keeps its value. sALXSource says where it came from for the report:
    // "average of 10", "reading 7", "entered", or empty when it holds no axial length.
    QString sALXSource;
    void setALX(const QString& text, const QString& source);

    // Shows dCalibOffset in lblCalib; run whenever it is set.
    void showCalibration();

    // The examination the window holds, as the filed copy of its report records it: a new one
    // begins with every emptied sheet (a new series, the other eye), so a filed copy is replaced
    // only by a later save of the same examination. iReviewRow is the reading whose stored
    // trace the chart shows (0: the chart shows the live trace).
    QString sExamination;
    int iReviewRow = 0;
    void beginExamination();

    MainFormHooks hooks;

    // Convenience: run a hook if set.
    void dispChart() { if (hooks.dispChart) hooks.dispChart(); }
    void dispChart1(int row) { if (hooks.dispChart1) hooks.dispChart1(row); }
    void calcAvgSD() { if (hooks.calcAvgSD) hooks.calcAvgSD(); }
    void startComm() {
        ++iScanStarts;
        if (hooks.startComm) hooks.startComm();
    }
    void stopScan() { if (hooks.stopScan) hooks.stopScan(); }
    void freezeClick() { if (hooks.freezeClick) hooks.freezeClick(); }
    void resumePolling() {
        if (hooks.resumePolling) hooks.resumePolling();
    }
    void afterCalcAvgSD(double axialLengthEntered) {
        if (hooks.afterCalcAvgSD) hooks.afterCalcAvgSD(axialLengthEntered);
    }
    void archiveReport() {
        if (hooks.archiveReport) hooks.archiveReport();
    }
    void alxChanged() {
        if (hooks.alxChanged) hooks.alxChanged();
    }

private:
    void createControls(GridKind gridKind);
    void layoutControls();
    std::unique_ptr<SerialPort> m_port;
    std::vector<std::unique_ptr<Grid>> m_grids;
};

// Every text box, combo box and label of the window in control order, for mClear_All.
// Clears text boxes / combo boxes / labels as asked; check boxes do not exist on this window.
void mClear_All(MainForm& form, bool clearText, bool clearCombo, bool clearCheck, bool clearLabel);

// A text box's text set as setText sets it, but a box that shows that text already, with its
// cursor at the end and nothing selected, is left as it stands but for its modified flag: a
// recalculation on every scanner frame then costs the box no work.
void setEditText(QLineEdit* edit, const QString& text);

// Where the axial length in txtALX came from, as the report prints it beside the value.
inline constexpr const char* kALXEntered = "entered";
// "average of N" over the readings grid's valid axial lengths; empty when it has none.
[[nodiscard]] QString averageALXSource(const Grid& fgBR);
// "reading 7".
[[nodiscard]] QString readingALXSource(int row);

// Builds a control's objectName: "txtFld(3)" for an array element, the bare name otherwise.
[[nodiscard]] QString controlName(const char* name, int index = -1);

// The maker's addresses shown in the about group.
inline constexpr const char* kMakerWeb = "www.quellin.com";
inline constexpr const char* kMakerSupportMail = "support@quellin.com";

} // namespace orvi
