#pragma once

#include <QDialog>

#include "settings/number_text.hpp"

class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QTableWidget;

// The kernel viewer: the parameters of both low-pass filters, each with the 9 x 9 kernel it
// gives, refilled on every change. The caller copies the values in, runs exec() and takes
// them back only when okPressed().
class TKonvForm : public QDialog {
  Q_OBJECT

 public:
  // The weights are written with the locale's decimal separator.
  TKonvForm(QWidget* owner, merovac::NumberSeparators separators);

  QPushButton* const Btn_Konv1_OK;
  QDoubleSpinBox* const FSpEd_Konv1;
  QDoubleSpinBox* const FSpEd_Konv2;
  QLabel* const Label_Konv1;
  QLabel* const Label_Konv2;
  QTableWidget* const StrGrid_Konv1;
  QTableWidget* const StrGrid_Konv2;

  void FormCreate();
  void FSpEd_Konv1Change();
  void FSpEd_Konv2Change();
  void Btn_Konv1_OKClick();

  bool okPressed() const { return OkPressed; }

 private:
  // Cell [column i + 4, row j + 4] := K[i][j] of GaussKernel(c) in the pattern "0.000000".
  void showKernel(const QDoubleSpinBox* parameter, QTableWidget* grid);

  merovac::NumberSeparators separators_;
  bool OkPressed = false;
};
