// SPDX-License-Identifier: MIT
#include "ui/StatusLabel.h"

#include <QEvent>
#include <QFontMetrics>

namespace Glyphmill {

StatusLabel::StatusLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    // The layout gives the bar whatever width is left, never less because
    // of the text: the text is fitted to the width, not the other way round.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void StatusLabel::setStatus(const QString& status)
{
    status_ = status;
    setToolTip(status);
    setAccessibleDescription(status);
    elide();
}

void StatusLabel::resizeEvent(QResizeEvent* event)
{
    QLabel::resizeEvent(event);
    elide();
}

void StatusLabel::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        elide();
}

void StatusLabel::elide()
{
    setText(fontMetrics().elidedText(status_, Qt::ElideRight, contentsRect().width()));
}

} // namespace Glyphmill
