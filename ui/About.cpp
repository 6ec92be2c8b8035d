// SPDX-License-Identifier: MIT
#include "ui/About.h"

#include "ui/AboutTexts.h"
#include "ui/Pictures.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QStringList>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QTextEdit>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace Glyphmill {
namespace {

// The dialog's client area and the gap between the OK button's glyph and
// the button's left edge, in pixels at 96 dpi.
constexpr int ClientWidth = 365;
constexpr int ClientHeight = 301;
constexpr int GlyphLeft = 2;

// The platform's default family at a fixed pixel height: it stands in for
// the Windows fonts "System" and "MS Sans Serif" the dialog was drawn with.
QFont PixelFont(int pixels, bool bold)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

// A colour share of the way from one colour to another.
QColor Toward(const QColor& from, const QColor& to, qreal share)
{
    const auto mix = [share](float a, float b) { return float(a + (b - a) * share); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()));
}

// How far the shadow's colour goes from the text's towards the background's:
// far enough to tell it from the text it lies over, near enough to read.
constexpr qreal ShadowShare = 1.0 / 3;

// A plain-text label whose size follows its text.
QLabel* NewLabel(QWidget* parent, const char* name, const char* text, int left, int top)
{
    auto* label = new QLabel(QString::fromUtf8(text), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->move(left, top);
    return label;
}

// A push button with its glyph near the left edge and its caption centred
// in the space to the right of the glyph.
class GlyphButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        painter.drawControl(QStyle::CE_PushButtonBevel, option);

        const QSize glyph = iconSize();
        const QRect glyphRect(GlyphLeft, (height() - glyph.height()) / 2, glyph.width(), glyph.height());
        icon().paint(&painter, glyphRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);

        const QRect captionRect = rect().adjusted(glyphRect.right() + 1, 0, 0, 0);
        painter.drawItemText(captionRect, Qt::AlignCenter | Qt::TextShowMnemonic, option.palette, isEnabled(),
                             text(), QPalette::ButtonText);

        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
            painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
        }
    }
};

// A label drawn in its own font with every character centred on the place
// the character takes when the same text is laid out in another font. It
// lies over a label in that other font as its shadow: the platform's bold
// and regular faces differ in width, so a plain bold label would drift off.
class ShadowLabel final : public QLabel {
public:
    ShadowLabel(const QString& text, const QFont& shadowed, QWidget* parent)
        : QLabel(text, parent), shadowed_(shadowed)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        const QString label = text();
        QTextLayout layout(label, shadowed_);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();

        // Taken from the palette at every painting, so that the shadow
        // follows a light or dark colour scheme, also one changed while
        // the program runs.
        QPainter painter(this);
        painter.setPen(Toward(palette().color(foregroundRole()), palette().color(backgroundRole()), ShadowShare));
        const QFontMetricsF own(font());
        const qreal baseline = QFontMetricsF(shadowed_).ascent();
        for (int i = 0; i < label.size();) {
            const int length = label.at(i).isHighSurrogate() && i + 1 < label.size() ? 2 : 1;
            const QString character = label.mid(i, length);
            const qreal left = line.cursorToX(i);
            const qreal slot = line.cursorToX(i + length) - left;
            painter.drawText(QPointF(left + (slot - own.horizontalAdvance(character)) / 2, baseline), character);
            i += length;
        }
    }

private:
    QFont shadowed_;
};

} // namespace

QPoint ScreenCentredPos(const QRect& screen, const QSize& window)
{
    return {screen.left() + std::max(0, (screen.width() - window.width()) / 2),
            screen.top() + std::max(0, (screen.height() - window.height()) / 2)};
}

} // namespace Glyphmill

using namespace Glyphmill;

TAboutBox::TAboutBox(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::fromUtf8(AboutTexts::Caption));
    setFixedSize(ClientWidth, ClientHeight);

    const QFont systemFont = PixelFont(13, false);
    const QFont sansBold = PixelFont(11, true);
    setFont(systemFont);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setGeometry(8, 8, 345, 249);
    // A sunken box is drawn as a groove: a lowered outer and a raised inner bevel.
    Panel1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setMidLineWidth(0);

    ProgramIcon = new QLabel(Panel1);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setGeometry(8, 8, 47, 58);
    ProgramIcon->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    ProductName = NewLabel(Panel1, "ProductName", AboutTexts::ProductName, 80, 16);
    Version = NewLabel(Panel1, "Version", AboutTexts::Version, 80, 40);
    Authorship = NewLabel(Panel1, "Authorship", AboutTexts::Authorship, 8, 72);
    // Every colour comes from the palette, as the desktop's colour scheme
    // gives it: fixed black or silver would vanish in a dark one.
    for (QLabel* label : {ProductName, Version, Authorship}) {
        label->setFont(sansBold);
        label->adjustSize();
    }
    Authorship->resize(297, 25);
    Authorship->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Authorship->setAutoFillBackground(true);

    Label1 = NewLabel(Panel1, "Label1", AboutTexts::WebAddress, 8, 88);
    Label1->setAutoFillBackground(true);
    Label1->adjustSize();

    // Created after Label1, so it lies over it; without a background of its
    // own it lets Label1 show through and the address looks shadowed.
    Label2 = new ShadowLabel(QString::fromUtf8(AboutTexts::WebAddress), systemFont, Panel1);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    Label2->move(8, 89);
    Label2->setFont(PixelFont(13, true));
    Label2->adjustSize();

    Memo1 = new QTextEdit(Panel1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setGeometry(8, 112, 329, 121);
    Memo1->setAcceptRichText(false);
    Memo1->setTabChangesFocus(true);
    Memo1->setLineWrapMode(QTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // On the dialog's own face, as the description is drawn in the dialog's
    // colours, not a field's.
    Memo1->viewport()->setBackgroundRole(QPalette::Window);
    // The document's own alignment, not each paragraph's: lines the user
    // adds are centred as well.
    QTextOption centred = Memo1->document()->defaultTextOption();
    centred.setAlignment(Qt::AlignHCenter);
    Memo1->document()->setDefaultTextOption(centred);
    QStringList lines;
    for (const char* line : AboutTexts::Description)
        lines << QString::fromUtf8(line);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));

    OKButton = new GlyphButton(QString::fromUtf8(AboutTexts::OK), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setGeometry(151, 266, 77, 27);
    OKButton->setFont(sansBold);
    OKButton->setDefault(true);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);

    setTabOrder(Memo1, OKButton);
    OKButton->setFocus();
}

void TAboutBox::showEvent(QShowEvent* event)
{
    // Later showings keep the place the dialog was left at, moved or not.
    if (!placed_) {
        placed_ = true;
        // The pictures are loaded on the first showing, not with the hidden
        // box at start-up: finding the OK glyph searches the icon theme,
        // which would cost the main window a quarter of its start-up.
        ProgramIcon->setPixmap(Pictures::AboutPicture(devicePixelRatioF()));
        OKButton->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        move(ScreenCentredPos(screen()->geometry(), frameGeometry().size()));
    }
    QDialog::showEvent(event);
}
