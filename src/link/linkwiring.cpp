/*
 * Creates the scanner exchange and its no-answer sign for a main window and wires them up. The
 * timers drive the exchange, the buttons call the scan-control functions, and form.hooks receives
 * closures that other code calls. The sign learns of starts, stops and port changes before the
 * button's own handler runs.
 */
#include "link/linkwiring.h"

#include "link/scancontrol.h"
#include "link/noanswersign.h"
#include "link/scannerlink.h"
#include "model/mainform.h"
#include "platform/serialport.h"

#include <QComboBox>
#include <QPointer>

namespace orvi {

void installLink(MainForm& form) {
    if (!form.MSComm1) form.setSerialPort(makeSerialPort());
    auto* link = new ScannerLink(form, form.root);
    auto* sign = new NoAnswerSign(form, *link);

    QObject::connect(form.Timer1, &QTimer::timeout, link, &ScannerLink::Timer1_Timer);
    QObject::connect(form.Timer2, &QTimer::timeout, link, &ScannerLink::Timer2_Timer);

    MainForm* f = &form;
    QObject::connect(form.cmdStartComm, &QPushButton::clicked, link, [f, sign] {
        // The caption is read before cmdStartComm_Click flips it: "Start Scan" means this click
        // starts a scan and clears the sign, while any other caption stops the scan and keeps a
        // shown sign.
        if (f->cmdStartComm->text() == QLatin1String(kCapStartScan))
            sign->reset();
        else
            sign->scanStopped();
        cmdStartComm_Click(*f);
    });
    // Another line: what was said of the old one no longer applies.
    QObject::connect(form.cmbPort, &QComboBox::currentTextChanged, sign, [sign] { sign->reset(); });
    QObject::connect(form.cmdFREEZEDE, &QPushButton::clicked, link, [f] { cmdFREEZEDE_Click(*f); });
    QObject::connect(form.cmdContOnOff, &QPushButton::clicked, link, [f] { cmdContOnOff_Click(*f); });
    QObject::connect(form.cmdAUTOMAN, &QPushButton::clicked, link, [f] { cmdAUTOMAN_Click(*f); });
    QObject::connect(form.cmdCommand1, &QPushButton::clicked, link, [f] { cmdCommand1_Click(*f); });

    // form.root owns the exchange, so a hook called after its deletion does nothing.
    QPointer<ScannerLink> guard(link);
    form.hooks.startComm = [guard] {
        if (guard) guard->Start_Comm();
    };
    form.hooks.resumePolling = [guard] {
        if (guard) guard->resumePolling();
    };
    form.hooks.stopScan = [f, sign] {
        sign->scanStopped();
        stopScan(*f);
    };
    form.hooks.freezeClick = [f] { cmdFREEZEDE_Click(*f); };
}

} // namespace orvi
