// SPDX-License-Identifier: MIT
#include "ui/RadioGroup.h"

#include <QGridLayout>

namespace Glyphmill {

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, int columns, int selected,
                       QWidget* parent)
    : QGroupBox(caption, parent)
{
    const int rows = (int(items.size()) + columns - 1) / columns;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(8, 0, 8, 2);
    grid->setVerticalSpacing(0);
    for (int column = 0; column < columns; ++column)
        grid->setColumnStretch(column, 1);

    for (int i = 0; i < int(items.size()); ++i) {
        auto* button = new QRadioButton(items[i], this);
        buttons_.addButton(button, i);
        grid->addWidget(button, i % rows, i / rows);
    }
    if (QAbstractButton* initial = buttons_.button(selected))
        initial->setChecked(true);

    // Connected only now, so that the initial selection tells nothing; a
    // click on the selected item toggles nothing and tells nothing either.
    connect(&buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit clicked();
    });
}

QRadioButton* RadioGroup::item(int index) const
{
    return qobject_cast<QRadioButton*>(buttons_.button(index));
}

} // namespace Glyphmill
