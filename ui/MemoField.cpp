// SPDX-License-Identifier: MIT
#include "ui/MemoField.h"

#include <QKeyEvent>
#include <QSignalBlocker>

#include <algorithm>
#include <utility>

namespace Glyphmill {

MemoField::MemoField(QWidget* parent)
    : TextView(parent)
{
    setModel(&model_);
    setTabChangesFocus(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &TextView::textChanged, this, &MemoField::changed);
}

MemoField::~MemoField()
{
    // The model goes before the view: the view lets it go quietly, as the
    // window that listens to the field's changes may be gone already.
    const QSignalBlocker quiet(this);
    setModel(nullptr);
}

void MemoField::takeText(std::string_view taken, const LinePass& pass, Str::BytePlaces places)
{
    // Nothing taken into an empty field is no edit.
    if (taken.empty() && model_.isEmpty())
        return;
    const EditBlock oneCommand(*this);
    model_.setUtf8(taken);
    if (pass)
        model_.runPass(pass, places);
    setCursorPosition(model_.end());
}

void MemoField::takeText(std::string&& taken, std::string&& result)
{
    if (taken.empty() && model_.isEmpty())
        return;
    const EditBlock oneCommand(*this);
    const bool same = result == taken;
    model_.setUtf8(taken);
    std::string().swap(taken);
    if (!same)
        model_.setUtf8(result);
    std::string().swap(result);
    setCursorPosition(model_.end());
}

QString MemoField::textBetween(qsizetype from, qsizetype to) const
{
    if (from > to)
        std::swap(from, to);
    return model_.text(model_.pointAt(from), model_.pointAt(to));
}

void MemoField::clearText()
{
    if (!model_.isEmpty())
        model_.setText(QStringView());
}

void MemoField::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Tab && event->modifiers() == Qt::ControlModifier) {
        typeText(u"\t");
        event->accept();
        return;
    }
    TextView::keyPressEvent(event);
}

} // namespace Glyphmill
