// SPDX-License-Identifier: MIT
#include "ui/VariantsDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/Texts.h"

namespace Glyphmill {
namespace {

constexpr int PreviewLines = 3;
constexpr int PreviewWidth = 480; // pixels of a preview line before it is elided

// The first lines of a text, each cut to what the list shows, with the
// control characters of the text shown as blanks.
QString Preview(const QString& text, const QFontMetrics& metrics)
{
    QStringList lines;
    qsizetype from = 0;
    while (lines.size() < PreviewLines && from <= text.size()) {
        qsizetype to = from;
        while (to < text.size() && text[to] != u'\n' && text[to] != u'\r' && text[to] != QChar(0x2029))
            ++to;
        QString line = text.mid(from, std::min<qsizetype>(to - from, 1000));
        for (QChar& c : line)
            if (c.category() == QChar::Other_Control)
                c = u' ';
        lines << metrics.elidedText(line, Qt::ElideRight, PreviewWidth);
        if (to >= text.size())
            break;
        from = to + (text[to] == u'\r' && to + 1 < text.size() && text[to + 1] == u'\n' ? 2 : 1);
    }
    return lines.join(u'\n');
}

} // namespace

VariantsDialog::VariantsDialog(const std::vector<AutoRepair::Variant>& variants, QWidget* parent)
    : QDialog(parent)
    , list_(new QListWidget)
{
    setObjectName(QStringLiteral("VariantsDialog"));
    setWindowTitle(QString::fromUtf8(Texts::VariantsTitle));
    auto* prompt = new QLabel(QString::fromUtf8(Texts::VariantsPrompt));
    list_->setObjectName(QStringLiteral("VariantsList"));
    list_->setAccessibleName(QString::fromUtf8(Texts::VariantsTitle));
    list_->setAlternatingRowColors(true);
    list_->setTextElideMode(Qt::ElideRight);
    prompt->setBuddy(list_);

    const QFontMetrics metrics(list_->font());
    for (const AutoRepair::Variant& v : variants) {
        QString caption = AutoRepair::ChainCaption(v.chain);
        if (v.lost > 0)
            caption += QString::fromUtf8(Texts::StatusLost).arg(v.lost);
        auto* item = new QListWidgetItem(caption + u'\n' + Preview(v.text, metrics), list_);
        item->setToolTip(caption);
    }
    list_->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QString::fromUtf8(Texts::VariantApply), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8(Texts::VariantCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    connect(this, &QDialog::accepted, this, [this] { chosen_ = list_->currentRow(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    resize(560, 420);
    list_->setFocus();
}

} // namespace Glyphmill
