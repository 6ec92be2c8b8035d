// SPDX-License-Identifier: MIT
#include "ui/VariantsDialog.h"

#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <string_view>

#include "boundary/Utf8Text.h"
#include "conversions/Utf8.h"
#include "ui/Texts.h"

namespace Glyphmill {
namespace {

// Shows a list of repairs to pick from, each row a caption made from the variant's chain above a
// short preview of its text. The constructor adds one row per variant in the order given, so a row
// number is also an index into the caller's vector. Preview decodes at most PreviewCharacters
// characters of a line and then elides it to the list's font. Accepting the dialog copies the
// current row into chosen_, while rejecting it leaves -1 there.
constexpr int PreviewLines = 3;
constexpr int PreviewWidth = 480; // pixels of a preview line before it is elided

constexpr std::size_t PreviewCharacters = 1000; // of a line, before eliding
constexpr std::string_view ParagraphSeparator = "\xE2\x80\xA9";

// The first lines of a UTF-8 text, each cut to what the list shows, with
// the control characters of the text shown as blanks. Only what is shown
// is decoded.
QString Preview(std::string_view text, const QFontMetrics& metrics)
{
    QStringList lines;
    std::size_t from = 0;
    // With <= a line break at the very end still opens a line: "a\n" gives "a" and an empty line,
    // and an empty text gives one empty line.
    while (lines.size() < PreviewLines && from <= text.size()) {
        std::size_t to = from;
        std::size_t shown = 0; // bytes of the first PreviewCharacters characters
        std::size_t characters = 0;
        while (to < text.size() && text[to] != '\n' && text[to] != '\r'
               && text.substr(to, ParagraphSeparator.size()) != ParagraphSeparator) {
            // A character counts at its first byte. The 1001st sets `shown` to the bytes before
            // it, so the cut falls between characters; the scan still runs to the line's end,
            // where the next line is found.
            if (!Str::Utf8::IsContinuation(static_cast<unsigned char>(text[to])) && characters++ == PreviewCharacters)
                shown = to - from;
            ++to;
        }
        QString line = DecodeUtf8(text.substr(from, characters > PreviewCharacters ? shown : to - from));
        for (QChar& c : line)
            if (c.category() == QChar::Other_Control)
                c = u' ';
        lines << metrics.elidedText(line, Qt::ElideRight, PreviewWidth);
        if (to >= text.size())
            break;
        // A CR LF pair is one break: in "a\r\nb" `to` is 1 and the next line starts at 3, with no
        // empty line between.
        const bool crlf = text[to] == '\r' && to + 1 < text.size() && text[to + 1] == '\n';
        from = to + (text[to] == '\n' || text[to] == '\r' ? (crlf ? 2 : 1) : ParagraphSeparator.size());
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
        QString caption = AutoRepair::ChainCaption(v.chain());
        if (v.candidate.lost > 0)
            caption += QString::fromUtf8(Texts::StatusLost).arg(v.candidate.lost);
        auto* item = new QListWidgetItem(caption + u'\n' + Preview(v.preview(), metrics), list_);
        // The list elides a long caption on the right; the tooltip keeps it whole.
        item->setToolTip(caption);
    }
    list_->setCurrentRow(0);

    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QString::fromUtf8(Texts::VariantApply), QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(QString::fromUtf8(Texts::VariantCancel), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemActivated, this, &QDialog::accept);
    // The button and an activated row both end in accepted, so the row is read in this one place.
    // In an empty list currentRow() is -1, the same as no choice.
    connect(this, &QDialog::accepted, this, [this] { chosen_ = list_->currentRow(); });

    auto* layout = new QVBoxLayout(this);
    // The widgets were made without a parent; adding them to the dialog's layout makes the dialog
    // their parent and owner.
    layout->addWidget(prompt);
    layout->addWidget(list_, 1);
    layout->addWidget(buttons);
    resize(560, 420);
    list_->setFocus();
}

} // namespace Glyphmill
