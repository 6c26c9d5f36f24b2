/*
 * Connects the display procedures to the main window. The chart hooks forward to the chart
 * routines. List selections, button clicks and double-clicks reach their handlers through Qt
 * connections that use form.root as context, so Qt drops them when the root is destroyed. The
 * readings grid's callbacks forward to the grid procedures.
 */
#include "display/displaywiring.h"

#include "model/listselection.h"
#include "model/mainform.h"
#include "display/dispchart.h"
#include "display/readingsgrid.h"
#include "display/selection.h"

#include <QObject>

namespace orvi {

void installDisplay(MainForm& form) {
    // Every handler captures this raw pointer, so all of them act on this same form.
    MainForm* f = &form;
    form.hooks.dispChart = [f] { disp_chart(*f); };
    form.hooks.dispChart1 = [f](int row) { disp_chart1(*f, row); };
    form.hooks.alxChanged = [f] { showALXCaption(*f); };

    // Selections made in code apply as a user's do; a user's selection of the item already
    // shown applies again (re-choosing "Manual" empties the velocities).
    for (int index : {2, 5})
        QObject::connect(ListSelection::of(form.cmbFld[size_t(index)]), &ListSelection::selected, form.root,
                         [f, index](int) { cmbFld_Click(*f, index); });
    QObject::connect(form.cmdEye, &QPushButton::clicked, form.root, [f] { cmdEye_Click(*f); });
    QObject::connect(form.cmdSex, &QPushButton::clicked, form.root, [f] { cmdSex_Click(*f); });
    QObject::connect(form.cmdIMMCONTAC, &QPushButton::clicked, form.root, [f] { cmdIMMCONTAC_Click(*f); });
    QObject::connect(form.Picture1, &PictureBox::doubleClicked, form.root, [f] { Picture1_DblClick(*f); });
    QObject::connect(form.Picture2, &PictureBox::doubleClicked, form.root, [f] { Picture2_DblClick(*f); });

    Grid* g = form.fgBR;
    // Of the old and new row and column, only the new row is passed on.
    g->afterRowColChange = [f](int, int, int newRow, int) { fgBR_AfterRowColChange(*f, newRow); };
    // The key arrives by reference, so the handler can change it.
    g->keyPress = [f](int& key) { fgBR_KeyPress(*f, key); };
    // No form is captured: the handler sees only the cell and the cancel flag it may set.
    g->beforeEdit = [](int row, int col, bool& cancel) { fgBR_BeforeEdit(row, col, cancel); };
    g->keyPressEdit = [f](int row, int col, int& key) { fgBR_KeyPressEdit(*f, row, col, key); };
    g->afterEdit = [f](int row, int col) { fgBR_AfterEdit(*f, row, col); };
}

} // namespace orvi
