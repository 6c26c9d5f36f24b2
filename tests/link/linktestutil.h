#pragma once
// Answer frames for the link tests, built the way the scanner builds them.
#include "model/mainform.h"
#include "link/crc.h"
#include "link/frame.h"
#include "link/linkwiring.h"
#include "link/scannerlink.h"
#include "support/fakeserialport.h"

#include <QByteArray>
#include <functional>

namespace orvi::test {

// Sample value at trace position i (0..499).
using SampleFn = std::function<quint8(int)>;

inline QByteArray makeFrame(
    quint8 status = 3, const SampleFn& sample = [](int i) { return quint8(i % 200); }) {
    QByteArray f(kFrameSize, '\0');
    for (int b = 0; b < 2; ++b) {
        char* block = f.data() + b * kBlockSize;
        block[0] = 10;
        block[1] = char(b == 0 ? status : 3);
        block[2] = char(250);
        for (int i = 0; i < kSamplesPerBlock; ++i)
            block[kFirstSample + i] = char(sample(b * kSamplesPerBlock + i));
        const quint16 crc = crc16Modbus(reinterpret_cast<const quint8*>(block), kBlockCrcOffset);
        block[kBlockCrcOffset] = char(crc & 0xFF);
        block[kBlockCrcOffset + 1] = char(crc >> 8);
    }
    return f;
}

// The settings panel's defaults: port 1, 115200 baud, no parity, 8 data bits, 1 stop bit.
inline void setDefaultLine(MainForm& form) {
    form.cmbPort->setCurrentText(QStringLiteral("1"));
    form.cmbBaudRate->setCurrentText(QStringLiteral("115200"));
    form.cmbParity->setCurrentText(QStringLiteral("NONE"));
    form.cmbDataBit->setCurrentText(QStringLiteral("8"));
    form.cmbStopBit->setCurrentText(QStringLiteral("1"));
}

// Gives the form a fake port and installs the link over it.
inline ScannerLink* installOnFakePort(MainForm& form, FakeSerialPort*& port) {
    auto p = std::make_unique<FakeSerialPort>();
    port = p.get();
    form.setSerialPort(std::move(p));
    installLink(form);
    return form.root->findChild<ScannerLink*>();
}

} // namespace orvi::test
