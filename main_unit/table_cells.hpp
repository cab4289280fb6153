#pragma once

#include <QColor>
#include <QTableWidgetItem>

// The cells the window's tables share: a number's cell sorts by the number behind its text.
inline constexpr int NumberValueRole = Qt::UserRole + 1;

class NumberItem : public QTableWidgetItem {
 public:
  using QTableWidgetItem::QTableWidgetItem;
  // A cell without a number comes first.
  bool operator<(const QTableWidgetItem& other) const override {
    const QVariant mine = data(NumberValueRole), theirs = other.data(NumberValueRole);
    if (!mine.isValid() || !theirs.isValid()) return !mine.isValid() && theirs.isValid();
    return mine.toDouble() < theirs.toDouble();
  }
};

// The verdict cells' backgrounds.
inline const QColor OkBackground(198, 239, 206);
inline const QColor SuspectBackground(255, 235, 156);
inline const QColor RefusedBackground(255, 199, 206);
