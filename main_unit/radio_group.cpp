#include "main_unit/radio_group.hpp"

#include <QButtonGroup>
#include <QRadioButton>
#include <QSignalBlocker>

#include "platform/error.hpp"

RadioGroup::RadioGroup(QWidget* parent, int count, int firstCentre, int pitch)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)) {
  constexpr int side = 20;
  for (int k = 0; k < count; ++k) {
    auto* button = new QRadioButton(this);
    button->setGeometry(8, firstCentre + k * pitch - side / 2, side, side);
    buttons_->addButton(button, k);
  }
  // Unlike a click, a toggle happens only when the index changes; setItemIndex() blocks it.
  connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
    if (checked) emit itemClicked();
  });
}

int RadioGroup::itemIndex() const { return buttons_->checkedId(); }

void RadioGroup::setItemIndex(int index) {
  if (index < -1 || index >= int(buttons_->buttons().size()))
    throw merovac::Error("Stage selector index out of range: " + std::to_string(index));
  const QSignalBlocker quiet(buttons_);
  if (index >= 0) {
    buttons_->button(index)->setChecked(true);
    return;
  }
  // An exclusive group keeps one entry checked: lift the rule to clear them all.
  buttons_->setExclusive(false);
  for (QAbstractButton* button : buttons_->buttons()) button->setChecked(false);
  buttons_->setExclusive(true);
}
