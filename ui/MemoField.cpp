#include "ui/MemoField.h"

#include <QMimeData>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <stdexcept>

#include "ui/LineBreaks.h"

namespace Glyphmill {
namespace {

// A block's user state holds the break that follows its line; blocks the
// user makes get the default state -1, which stands for "\n".
LineBreak BreakAfter(const QTextBlock& block)
{
    const int state = block.userState();
    return state < 0 ? LineBreak::LF : static_cast<LineBreak>(state);
}

void SetBreakAfter(QTextBlock block, LineBreak br)
{
    block.setUserState(br == LineBreak::LF ? -1 : static_cast<int>(br));
}

QTextBlock LineBlock(const QTextDocument& doc, int i, int count)
{
    if (i < 0 || i >= count)
        throw std::out_of_range("line index out of range");
    return doc.findBlockByNumber(i);
}

} // namespace

int MemoLines::count() const
{
    const QTextDocument& doc = *field_.document();
    int n = doc.blockCount();
    // An empty last line after a final line break is no line of its own.
    if (doc.lastBlock().length() == 1)
        --n;
    return n;
}

std::string MemoLines::get(int i) const
{
    const QTextBlock block = LineBlock(*field_.document(), i, count());
    std::string bytes = EncodeCp1251(block.text(), &foreign_);
    foreignLine_ = i;
    gotSize_ = bytes.size();
    placeholders_.clear();
    if (!foreign_.chars.empty())
        for (std::size_t p = bytes.find(ForeignPlaceholder); p != std::string::npos;
             p = bytes.find(ForeignPlaceholder, p + 1))
            placeholders_.push_back(p);
    return bytes;
}

// The characters to put back into the bytes that replace line i. A pass
// that keeps the length (the code pages, the cipher) keeps every byte's
// place, so each character returns to its own position, and a placeholder
// byte that the pass made itself (decrypting can) reads as U+001A. A pass
// that changes the length keeps the order of the bytes it does not touch.
ForeignChars MemoLines::takeForeign(int i, const std::string& s) const
{
    ForeignChars foreign;
    if (foreignLine_ != i || foreign_.chars.empty()) {
        foreignLine_ = -1;
        return foreign;
    }
    foreignLine_ = -1;
    if (s.size() != gotSize_)
        return std::move(foreign_);

    auto next = placeholders_.begin();
    for (std::size_t p = s.find(ForeignPlaceholder); p != std::string::npos;
         p = s.find(ForeignPlaceholder, p + 1)) {
        while (next != placeholders_.end() && *next < p)
            ++next;
        if (next != placeholders_.end() && *next == p)
            foreign.chars.push_back(std::move(foreign_.chars[std::size_t(next - placeholders_.begin())]));
        else
            foreign.chars.emplace_back();
    }
    return foreign;
}

void MemoLines::replace(int i, const std::string& s)
{
    const QTextBlock block = LineBlock(*field_.document(), i, count());
    const ForeignChars foreign = takeForeign(i, s);
    const QString text = DecodeCp1251(s, &foreign);

    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    cursor.insertText(text);
    emit field_.changed();
}

void MemoLines::clear()
{
    field_.clearText();
}

void MemoLines::append(const std::string& s)
{
    QTextDocument& doc = *field_.document();
    QTextCursor cursor(&doc);
    cursor.movePosition(QTextCursor::End);
    cursor.beginEditBlock();
    // A last line without a break gets one before the new line follows it.
    if (doc.lastBlock().length() > 1)
        cursor.insertBlock();
    cursor.insertText(DecodeCp1251(s));
    cursor.insertBlock();
    SetBreakAfter(cursor.block().previous(), LineBreak::LF);
    cursor.endEditBlock();
    emit field_.changed();
}

MemoField::MemoField(QWidget* parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Only edits that add or remove text count; an empty edit block, a
    // format or a break record changes nothing the user wrote.
    connect(document(), &QTextDocument::contentsChange, this, [this](int, int removed, int added) {
        if (removed != 0 || added != 0)
            emit changed();
    });
}

void MemoField::pasteText(const QString& text)
{
    const SplitText split = SplitLines(text);

    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const LineBreak tailBreak = BreakAfter(cursor.block());
    const int firstBlock = cursor.blockNumber();
    cursor.insertText(split.lines.join(QLatin1Char('\n')));

    QTextBlock block = document()->findBlockByNumber(firstBlock);
    for (const LineBreak br : split.breaks) {
        SetBreakAfter(block, br);
        block = block.next();
    }
    // The line where the caret stood keeps its break after the pasted text.
    SetBreakAfter(block, tailBreak);
    cursor.endEditBlock();

    setTextCursor(cursor);
    ensureCursorVisible();
}

QString MemoField::text() const
{
    return textBetween(0, document()->characterCount() - 1);
}

QString MemoField::textBetween(int from, int to) const
{
    if (from > to)
        std::swap(from, to);
    QString out;
    out.reserve(to - from);
    for (QTextBlock block = document()->findBlock(from); block.isValid() && block.position() <= to;
         block = block.next()) {
        const int start = block.position();
        const QString line = block.text();
        const int end = start + int(line.size()); // where the block's separator stands
        const int a = std::max(from, start);
        const int b = std::min(to, end);
        if (b > a)
            out += QStringView(line).mid(a - start, b - a);
        if (end < to && block.next().isValid())
            out += LineBreakText(BreakAfter(block));
    }
    return out;
}

void MemoField::clearText()
{
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    SetBreakAfter(cursor.block(), LineBreak::LF);
    cursor.endEditBlock();
}

QMimeData* MemoField::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto* data = new QMimeData;
    data->setText(textBetween(cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void MemoField::insertFromMimeData(const QMimeData* source)
{
    if (source != nullptr && source->hasText())
        pasteText(source->text());
    else
        QPlainTextEdit::insertFromMimeData(source);
}

MemoField::EditBlock::EditBlock(MemoField& field)
    : cursor_(field.document())
{
    cursor_.beginEditBlock();
}

MemoField::EditBlock::~EditBlock()
{
    cursor_.endEditBlock();
}

} // namespace Glyphmill
