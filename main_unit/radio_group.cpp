#include "radio_group.hpp"

#include <QButtonGroup>
#include <QRadioButton>

#include "error.hpp"

RadioGroup::RadioGroup(QWidget* parent, int count, int firstCentre, int pitch)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)), count_(count) {
  constexpr int side = 20;
  for (int k = 0; k < count; ++k) {
    auto* button = new QRadioButton(this);
    button->setGeometry(8, firstCentre + k * pitch - side / 2, side, side);
    buttons_->addButton(button, k);
  }
  // Qt signals a click on the checked entry too; only a change of the index counts.
  connect(buttons_, &QButtonGroup::idClicked, this, [this](int index) {
    if (index == itemIndex_) return;
    itemIndex_ = index;
    emit itemClicked();
  });
}

void RadioGroup::setItemIndex(int index) {
  if (index < -1 || index >= count_)
    throw merovac::Error("Stage selector index out of range: " + std::to_string(index));
  itemIndex_ = index;
  if (index >= 0) {
    buttons_->button(index)->setChecked(true);
    return;
  }
  // An exclusive group keeps one entry checked: lift the rule to clear them all.
  buttons_->setExclusive(false);
  for (QAbstractButton* button : buttons_->buttons()) button->setChecked(false);
  buttons_->setExclusive(true);
}
