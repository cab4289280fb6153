/*
 * Shows two filter parameters, each above a 9 x 9 grid of the kernel weights it gives. A changed
 * parameter box triggers its handler, which computes the kernel again and rewrites the text of the
 * existing cells. The OK button only sets a flag and closes the dialog, and the caller reads that
 * flag and the boxes after exec().
 */
#include "konv_unit/konv_unit.hpp"

#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>

#include "kernels/gauss_kernel.hpp"
#include "konv_unit/form_controls.hpp"

namespace {

// Must match the offsets -4..4 that showKernel runs through, 2 * 4 + 1 = 9.
constexpr int KernelSide = 9;
// Room beside a cell's text for the view's margins and grid line.
constexpr int CellMargin = 6;

QLabel* heading(QWidget* parent, const char* name, const char* caption, int top) {
  auto* label = placed(new QLabel(caption, parent), name, 8, top, 259, 15);
  // The text takes the room the font needs.
  label->adjustSize();
  return label;
}

QTableWidget* kernelGrid(QWidget* parent, const char* name, int top, int height) {
  auto* grid = placed(new QTableWidget(KernelSide, KernelSide, parent), name, 88, top, 584, height);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Columns at least 64 pixels wide and as wide as "0.000000" needs in the font, rows 23
  // pixels high: the whole kernel is seen at once.
  const int columnWidth =
      std::max(64, grid->fontMetrics().horizontalAdvance("0.000000") + 2 * CellMargin);
  grid->horizontalHeader()->setDefaultSectionSize(columnWidth);
  // Lowers the smallest size allowed first, so that a larger minimum from the style cannot stand
  // in the way of 23-pixel rows.
  grid->verticalHeader()->setMinimumSectionSize(1);
  grid->verticalHeader()->setDefaultSectionSize(23);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // With 64-pixel columns and a frame of 1 the width is 9 * 64 + 2 = 578. The height of 209
  // likewise holds 9 * 23 + 2.
  grid->resize(KernelSide * columnWidth + 2 * grid->frameWidth(), height);
  // A new table has no items and item() would return null, so every cell gets one here for
  // showKernel to write into.
  for (int row = 0; row < KernelSide; ++row)
    for (int column = 0; column < KernelSide; ++column)
      grid->setItem(row, column, new QTableWidgetItem);
  return grid;
}

}  // namespace

// The owner must not be null: its locale is read below.
TKonvForm::TKonvForm(QWidget* owner, merovac::NumberSeparators separators)
    : QDialog(owner),
      Btn_Konv1_OK(placed(new QPushButton("OK", this), "Btn_Konv1_OK", 597, 480, 75, 25)),
      FSpEd_Konv1(parameterEdit(this, "FSpEd_Konv1", 8, 24, 64)),
      FSpEd_Konv2(parameterEdit(this, "FSpEd_Konv2", 8, 264, 64)),
      Label_Konv1(heading(this, "Label_Konv1",
                          "Parametr a konvoluční jádro pro low-pass filter 1:", 8)),
      Label_Konv2(heading(this, "Label_Konv2",
                          "Parametr a konvoluční jádro pro low-pass filter 2:", 248)),
      StrGrid_Konv1(kernelGrid(this, "StrGrid_Konv1", 24, 209)),
      StrGrid_Konv2(kernelGrid(this, "StrGrid_Konv2", 264, 209)),
      separators_(std::move(separators)) {
  setTabOrder(FSpEd_Konv1, FSpEd_Konv2);
  setTabOrder(FSpEd_Konv2, StrGrid_Konv1);
  setTabOrder(StrGrid_Konv1, StrGrid_Konv2);
  setTabOrder(StrGrid_Konv2, Btn_Konv1_OK);
  // The parameters show the decimal separator of the owner's numbers.
  setLocale(owner->locale());
  setWindowTitle("Low-pass filter - nastavení");
  // OK stays under the grids' right edge, the window 14 pixels beyond it.
  const int gridsRight = StrGrid_Konv1->geometry().right() + 1;
  Btn_Konv1_OK->move(gridsRight - Btn_Konv1_OK->width(), Btn_Konv1_OK->y());
  setGeometry(323, 202, gridsRight + 14, 517);
  // The signal comes only when the value differs. Setting a box to the 0.01 it already holds fills
  // no grid, so the caller also calls both change handlers itself.
  connect(FSpEd_Konv1, &QDoubleSpinBox::valueChanged, this, &TKonvForm::FSpEd_Konv1Change);
  connect(FSpEd_Konv2, &QDoubleSpinBox::valueChanged, this, &TKonvForm::FSpEd_Konv2Change);
  connect(Btn_Konv1_OK, &QPushButton::clicked, this, &TKonvForm::Btn_Konv1_OKClick);
  FormCreate();
}

void TKonvForm::FormCreate() { OkPressed = false; }

void TKonvForm::FSpEd_Konv1Change() { showKernel(FSpEd_Konv1, StrGrid_Konv1); }

void TKonvForm::FSpEd_Konv2Change() { showKernel(FSpEd_Konv2, StrGrid_Konv2); }

// close() ends exec() with the same result as dismissing the dialog, so only this flag tells OK
// apart.
void TKonvForm::Btn_Konv1_OKClick() {
  OkPressed = true;
  close();
}

void TKonvForm::showKernel(const QDoubleSpinBox* parameter, QTableWidget* grid) {
  const merovac::TKernel9 K = merovac::GaussKernel(parameter->value());
  for (int i = -4; i <= 4; ++i)
    for (int j = -4; j <= 4; ++j)
      grid->item(j + 4, i + 4)->setText(QString::fromStdString(formatFixed6(K(i, j), separators_)));
}
