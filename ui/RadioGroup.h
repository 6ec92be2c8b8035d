// SPDX-License-Identifier: MIT
// A captioned group of radio buttons laid out in columns, filled column by
// column, whose clicked() signal tells only of a selection the user changed.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QList>
#include <QRadioButton>
#include <QStringList>

namespace Glyphmill {

class RadioGroup final : public QGroupBox {
    Q_OBJECT

public:
    RadioGroup(const QString& caption, const QStringList& items, int columns, int selected,
               QWidget* parent = nullptr);

    // The selected item's index; -1 when none is selected.
    int itemIndex() const { return buttons_.checkedId(); }
    QRadioButton* item(int index) const;
    int count() const { return int(buttons_.buttons().size()); }

signals:
    // The user selected an item other than the selected one, by mouse or
    // keyboard. Not emitted while the group is built.
    void clicked();

private:
    QButtonGroup buttons_;
};

} // namespace Glyphmill
