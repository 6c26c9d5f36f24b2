#include "app/settingspanel.h"

#include "model/mainform.h"
#include "common/errorreport.h"
#include "common/numbers.h"
#include "common/programfolder.h"
#include "common/uiservices.h"

#include <exception>

namespace orvi {

namespace {
const QString kOwner = QStringLiteral("frmPatn");

QString settingsPath() { return programFile(QString::fromLatin1(kCommSettFileName)); }

// The calibration factor as the file keeps it, before the cut to the field's five characters. A
// factor below 0.0001 in size reads "1.2e-05" in its shortest form, which cut to "1.2e-" would
// come back at the next start as 1.2 mm, added to every distance; written out as a plain decimal
// the cut leaves "0.000": the factor cut to what the field can hold, as any other factor is.
QString calFactorText(double cf) {
    const QString shortest = shortestText(cf);
    if (!shortest.contains(QLatin1Char('e'), Qt::CaseInsensitive)) return shortest;
    QString plain = QString::number(cf, 'f', 15);
    while (plain.endsWith(QLatin1Char('0')))
        plain.chop(1);
    // The decimal separator is the one the shortest form uses ("0.5" or "0,5").
    return plain.replace(QLatin1Char('.'), shortestText(0.5).at(1));
}

// A calibration factor is a few millimetres at most, so a comma in it is never a thousands
// separator but a decimal comma: dropped, as numbers drop their commas, "0,3" would become 3 mm
// added to every distance. The panel refuses a typed comma; a file written where the decimal
// separator is a comma ("-2,75") is read with its comma as the point.
bool typedWithComma(const QString& text) {
    return text.contains(QLatin1Char(','));
}

QString storedCalFactor(const QString& field) {
    if (field.count(QLatin1Char(',')) == 1 && !field.contains(QLatin1Char('.')))
        return QString(field).replace(QLatin1Char(','), QLatin1Char('.'));
    return field;
}

void hidePanel(MainForm& form) {
    form.FraCommunicationSettings->setEnabled(false);
    form.FraCommunicationSettings->hide();
    form.fraMain->setEnabled(true);
}
} // namespace

CommSettRecord& commSettRecord() {
    static CommSettRecord record;
    return record;
}

void fillCommDefaults(MainForm& form) {
    form.cmbPort->clear();
    for (int i = 1; i <= 20; ++i)
        form.cmbPort->addItem(QString::number(i));
    form.cmbDataBit->clear();
    form.cmbDataBit->addItems({QStringLiteral("7"), QStringLiteral("8")});
    form.cmbStopBit->clear();
    form.cmbStopBit->addItems({QStringLiteral("0"), QStringLiteral("1")});
    form.cmbPort->setCurrentText(QStringLiteral("1"));
    form.cmbBaudRate->setCurrentText(QStringLiteral("115200"));
    form.cmbDataBit->setCurrentText(QStringLiteral("8"));
    form.cmbStopBit->setCurrentText(QStringLiteral("1"));
    form.cmbParity->setCurrentText(QStringLiteral("NONE"));
}

void loadCommSettings(MainForm& form, const QString& procName) {
    CommSettRecord& rec = commSettRecord();
    QString error;
    int fields = 0;
    const CommSettLoad result = loadCommSett(settingsPath(), rec, &error, &fields);
    if (result == CommSettLoad::Missing)
        return;
    if (result == CommSettLoad::Unreadable) {
        reportError(error, kOwner, procName);
        return;
    }
    // Apply the fields in record order, as far as the file held them.
    auto T = [](const QByteArray& f) { return CommSettRecord::text(f); };
    if (fields > 0) form.cmbPort->setCurrentText(T(rec.sPort));
    if (fields > 1) form.cmbBaudRate->setCurrentText(T(rec.sBaud));
    if (fields > 2) form.cmbDataBit->setCurrentText(T(rec.sDataBit));
    if (fields > 3) form.cmbStopBit->setCurrentText(T(rec.sStopBit));
    if (fields > 4) form.cmbParity->setCurrentText(T(rec.sParity));
    if (fields > 5) {
        form.txtCF->setText(storedCalFactor(T(rec.sCalFactor)));
        form.dCalibOffset = mGet_Double(form.txtCF->text());
        form.showCalibration();
    }
    if (fields > 6) form.txtHosp_Name->setText(T(rec.sHosp_Name));
    if (fields > 7) form.txtAddress->setText(T(rec.sAddress));
    if (fields > 8) form.txtDrName->setText(T(rec.sDr_Name));
    if (result == CommSettLoad::Damaged)
        reportError(error, kOwner, procName);
}

void cmdSettings_Click(MainForm& form) {
    form.FraCommunicationSettings->setEnabled(true);
    form.FraCommunicationSettings->show();
    form.FraCommunicationSettings->raise();
    form.fraMain->setEnabled(false);
    form.cmbPort->setFocus();
}

void cmdSave_Click(MainForm& form) {
    const double cf = mGet_Double(form.txtCF->text());
    if (cf < -3.0 || cf > 3.0 || typedWithComma(form.txtCF->text())) {
        ui().messageBox(QStringLiteral("Enter valid Caliberation Range (-3.00 to +3.00)  "));
        form.txtCF->setText(QStringLiteral("0.00"));
        form.txtCF->setFocus();
        return;
    }
    CommSettRecord& rec = commSettRecord();
    rec.sPort = CommSettRecord::fit(form.cmbPort->currentText(), CommSettRecord::kPort);
    rec.sBaud = CommSettRecord::fit(form.cmbBaudRate->currentText(), CommSettRecord::kBaud);
    rec.sDataBit = CommSettRecord::fit(form.cmbDataBit->currentText(), CommSettRecord::kDataBit);
    rec.sStopBit = CommSettRecord::fit(form.cmbStopBit->currentText(), CommSettRecord::kStopBit);
    rec.sParity = CommSettRecord::fit(form.cmbParity->currentText(), CommSettRecord::kParity);
    rec.sCalFactor = CommSettRecord::fit(calFactorText(cf), CommSettRecord::kCalFactor);
    rec.sHosp_Name = CommSettRecord::fit(form.txtHosp_Name->text(), CommSettRecord::kHospName);
    rec.sAddress = CommSettRecord::fit(form.txtAddress->text(), CommSettRecord::kAddress);
    rec.sDr_Name = CommSettRecord::fit(form.txtDrName->text(), CommSettRecord::kDrName);
    QString error;
    if (!saveCommSett(settingsPath(), rec, &error))
        reportError(error, kOwner, QStringLiteral("cmdSave_Click"));
    hidePanel(form);
    form.dCalibOffset = mGet_Double(form.txtCF->text());
    form.showCalibration();
}

void cmdCancel_Click(MainForm& form) { hidePanel(form); }

} // namespace orvi
