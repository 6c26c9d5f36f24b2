/*
 * Gives each report test a fresh main window over a temporary program folder, with the recorded
 * UI's clock fixed so dated file names are predictable. The constructor sets the clock and copies
 * the template into the folder before building the window. The destructor clears any write
 * interruption, deletes the report viewer, then the window. A test fills an examination, calls
 * generate to press the report button and get the viewer, then reads the written files back.
 */
#pragma once
// The real main window with every subsystem wired, a temporary program folder holding the shipped
// template, a fixed clock and an examination to report on.
#include "app/frmpatn.h"
#include "calc/calcpass.h"
#include "common/numbers.h"
#include "common/programfolder.h"
#include "report/frmdhtml.h"
#include "report/reportfiles.h"
#include "report/reportgen.h"
#include "support/recordingui.h"
#include "support/tempfolder.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QPainter>
#include <QStringDecoder>
#include <QTextEdit>

namespace orvi::test {

class ReportFixture : public ::testing::Test {
  protected:
    ReportFixture() {
        ui.clock = QDateTime(QDate(2026, 12, 5), QTime(16, 31, 42));
        QFile::copy(QStringLiteral(ORVI_TEMPLATE_PATH), folder.file(QStringLiteral("ascan.html")));
        window = std::make_unique<frmPatn>();
    }
    ~ReportFixture() override {
        // Clears the interruption so the next test's writes are not cut short.
        setReportWriteInterruption({});
        delete reportViewer();
        window.reset();
    }

    MainForm& form() { return window->form(); }

    // Ten readings around the given axial length, keratometry, both lenses' constants and a note;
    // the recalculation pass fills the results. The chart is painted in one colour with a trace.
    void fillExamination(const QString& name, const QColor& chartColor, double al = 23.40) {
        MainForm& f = form();
        f.txtFld[0]->setText(name);
        f.txtFld[1]->setText(QStringLiteral("P-0042"));
        f.txtFld[17]->setText(QStringLiteral("67"));
        f.txtFld[2]->setText(QStringLiteral("555 0100"));
        f.txtFld[19]->setText(QStringLiteral("Springfield"));
        f.txtFld[18]->setText(QStringLiteral("Dr Moss"));
        f.txtFld[3]->setText(QStringLiteral("7.80"));
        f.txtFld[4]->setText(QStringLiteral("7.70"));
        f.txtFld[10]->setText(QStringLiteral("118.4"));
        f.txtFld[15]->setText(QStringLiteral("115.3"));
        // Runs once the two constants are entered in fields 10 and 15.
        Calc_IOLConst(f);
        f.txtFld[16]->setText(QStringLiteral("Dense nuclear cataract"));
        f.txtHosp_Name->setText(QStringLiteral("City Eye Hospital"));
        f.txtAddress->setText(QStringLiteral("12 Harbour Road"));
        f.txtDrName->setText(QStringLiteral("A. Rao"));
        // Rows 1 to 10 vary with r % 3, so d is 0, 0.01 or 0.02. With al 23.40, row 1 reads 23.41
        // and row 3 reads 23.40.
        for (int r = 1; r <= 10; ++r) {
            const double d = 0.01 * (r % 3);
            f.fgBR->setTextMatrix(r, 1, format2(3.10 + d));
            f.fgBR->setTextMatrix(r, 2, format2(4.50 - d));
            f.fgBR->setTextMatrix(r, 3, format2(al - 7.60));
            f.fgBR->setTextMatrix(r, 4, format2(al + d));
        }
        f.txtALX->setText(format2(al));
        f.bPortOpened = true;
        CalcAvgSD(f);
        // Paints the chart's own image in place: a flat colour crossed by a black line from near
        // the bottom-left to near the top-right.
        QImage& chart = f.Picture2->image();
        chart.fill(chartColor);
        QPainter p(&chart);
        p.setPen(Qt::black);
        p.drawLine(0, chart.height() - 10, chart.width() - 1, 10);
    }

    frmDhtml* generate() {
        form().cmdGenerateReport->click();
        return reportViewer();
    }

    [[nodiscard]] QString file(const QString& name) const { return folder.file(name); }
    [[nodiscard]] QString readText(const QString& name) const {
        QFile f(file(name));
        // A file that cannot be opened reads as empty text.
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll());
    }
    [[nodiscard]] static QString shown(const DocumentView& view) {
        // Assumes the view is a TextDocumentView.
        return static_cast<const TextDocumentView&>(view).textEdit()->toPlainText();
    }

    TempProgramFolder folder;
    RecordingUi ui;
    std::unique_ptr<frmPatn> window;
};

} // namespace orvi::test
