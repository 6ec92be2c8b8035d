// SPDX-License-Identifier: MIT
// The bottom bar's line of what the last command did: as much of the status
// as the bar's width holds, elided at its end, with the whole status in the
// tooltip and the accessible description. It never asks for more width than
// the window gives it, so that a long status neither widens the window nor
// keeps it from being made narrower.
#pragma once

#include <QLabel>
#include <QString>

namespace Glyphmill {

class StatusLabel final : public QLabel {
    Q_OBJECT

public:
    explicit StatusLabel(QWidget* parent = nullptr);

    // Shows status, one line of plain text; empty clears the bar.
    void setStatus(const QString& status);
    // The whole status, whatever the bar shows of it.
    const QString& status() const { return status_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString status_;
};

} // namespace Glyphmill
