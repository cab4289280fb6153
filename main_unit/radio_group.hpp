#pragma once

#include <QGroupBox>

class QButtonGroup;

// Exclusive entries without captions in one column, selected by index: -1 for none or
// 0..count - 1. setItemIndex() only shows the index; the user's click on an entry that is
// not selected selects it and signals itemClicked, a click on the selected one signals
// nothing.
class RadioGroup : public QGroupBox {
  Q_OBJECT

 public:
  // Entry k is centred at firstCentre + k * pitch pixels from the group's top.
  RadioGroup(QWidget* parent, int count, int firstCentre, int pitch);

  int itemIndex() const;
  // An index outside -1..count - 1 raises merovac::Error.
  void setItemIndex(int index);

 signals:
  void itemClicked();

 private:
  QButtonGroup* const buttons_;
};
