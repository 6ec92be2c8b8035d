// SPDX-License-Identifier: MIT
// The dialog of "Варианты…": the best repairs of a text, each with its chain
// in words and the first lines of its result, best first. Arrow keys and
// Enter or a double click choose one; Esc chooses none.
#pragma once

#include <QDialog>

#include <vector>

#include "ui/AutoRepair.h"

class QListWidget;

namespace Glyphmill {

class VariantsDialog final : public QDialog {
    Q_OBJECT

public:
    explicit VariantsDialog(const std::vector<AutoRepair::Variant>& variants, QWidget* parent = nullptr);

    // The chosen variant's index, or -1.
    int chosen() const { return chosen_; }

private:
    QListWidget* list_;
    int chosen_ = -1;
};

} // namespace Glyphmill
