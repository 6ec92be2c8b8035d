// SPDX-License-Identifier: MIT
// Every window stays readable under a dark palette, the colours a dark
// desktop colour scheme gives the application, whether it is there before
// the windows are built or comes while they are up: each text is drawn in
// colours of the palette that stand out from what it is drawn on, by the
// palette's roles and by the pixels of the window as grabbed.
#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QHash>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QMessageBox>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <functional>

#include "app/Startup.h"
#include "ui/AutoRepair.h"
#include "ui/MemoField.h"
#include "ui/MessageBoxes.h"
#include "ui/RadioGroup.h"
#include "ui/StatusLabel.h"
#include "ui/VariantsDialog.h"

using namespace Glyphmill;

namespace {

// Near-black windows and fields, near-white text and a deep blue selection,
// as dark schemes have them.
QPalette DarkPalette()
{
    const QColor window(0x20, 0x23, 0x26);
    const QColor base(0x14, 0x16, 0x18);
    const QColor button(0x29, 0x2c, 0x30);
    const QColor text(0xfc, 0xfc, 0xfc);
    QPalette dark(text, button, button.lighter(150), button.darker(150), button.darker(120), text, Qt::white, base,
                  window);
    dark.setColor(QPalette::AlternateBase, QColor(0x1d, 0x1f, 0x22));
    dark.setColor(QPalette::Highlight, QColor(0x15, 0x53, 0x9e));
    dark.setColor(QPalette::HighlightedText, text);
    dark.setColor(QPalette::ToolTipBase, button);
    dark.setColor(QPalette::ToolTipText, text);
    return dark;
}

// Source: WCAG 2.1, "relative luminance" and "contrast ratio".
double Luminance(const QColor& colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A colour as it shows over an opaque background: its alpha laid on.
QColor Over(const QColor& colour, const QColor& background)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + background.redF() * (1 - a)),
                            float(colour.greenF() * a + background.greenF() * (1 - a)),
                            float(colour.blueF() * a + background.blueF() * (1 - a)));
}

// What the palette says: WCAG's least contrast for text, and a little less
// for what the pixels show, where strokes are smoothed into the background.
// A selection is drawn in the scheme's own colours, which the program takes
// as they are: those of Qt's own style reach 3.7.
constexpr double RolesContrast = 4.5;
constexpr double SelectionContrast = 3.0;
constexpr double DrawnContrast = 3.0;
constexpr int TextPixels = 8;

// The contrast of a text drawn in part of a picture: its commonest colour
// is the background, and the pixels furthest from it the strokes' middles.
// 1 when fewer than TextPixels pixels differ from the background at all.
double ContrastDrawn(const QImage& picture)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    int most = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > most)
            std::tie(background, most) = std::pair(it.key(), it.value());
    std::vector<double> contrasts;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.key() != background)
            contrasts.insert(contrasts.end(), std::size_t(it.value()), Contrast(QColor(it.key()), QColor(background)));
    if (contrasts.size() < std::size_t(TextPixels))
        return 1;
    // The TextPixels-th best, so that a stray pixel decides nothing.
    std::nth_element(contrasts.begin(), contrasts.begin() + (TextPixels - 1), contrasts.end(), std::greater<>());
    return contrasts[TextPixels - 1];
}

// A text of a window: the picture of where it is drawn, and the roles it
// is drawn in, for the widget whose palette holds them.
struct Text {
    QString what;
    QImage drawn;
    const QWidget* widget;
    QPalette::ColorRole foreground;
    QPalette::ColorRole background;
    double least = RolesContrast;
};

// The texts that a window shows: labels and buttons, each drawn on its own
// (labels lie over each other, and a button's glyph is no text), the menu
// bar's items, group boxes' titles, and in lists each row and in fields
// the text, as the window shows them.
QList<Text> TextsOf(QWidget* window)
{
    QList<Text> texts;
    const QImage picture = window->grab().toImage();
    const qreal ratio = picture.devicePixelRatio();
    const auto add = [&](const QString& what, const QWidget* widget, const QRect& local, QPalette::ColorRole fore,
                         QPalette::ColorRole back, double least = RolesContrast) {
        const QRect where(widget->mapTo(window, local.topLeft()) * ratio, local.size() * ratio);
        texts.append({what, picture.copy(where), widget, fore, back, least});
    };
    const auto alone = [&](const QString& what, QWidget* widget) {
        texts.append({what, widget->grab().toImage(), widget, widget->foregroundRole(), widget->backgroundRole()});
    };
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window))
            continue;
        const QString name = widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                                            : widget->objectName();
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty()) {
            alone(name + u' ' + label->text(), label);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget); button && !button->text().isEmpty()) {
            const QIcon icon = button->icon();
            button->setIcon(QIcon());
            alone(name + u' ' + button->text(), button);
            button->setIcon(icon);
        } else if (auto* bar = qobject_cast<QMenuBar*>(widget))
            for (QAction* action : bar->actions())
                add(name + u' ' + action->text(), bar, bar->actionGeometry(action), bar->foregroundRole(),
                    bar->backgroundRole());
        else if (auto* group = qobject_cast<QGroupBox*>(widget); group && !group->title().isEmpty()) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            add(name + u' ' + group->title(), group,
                group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group),
                group->foregroundRole(), group->backgroundRole());
        } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
            // The rows but the current one, each on its own (plain and
            // alternate), and the current one, highlighted.
            for (int row = 0; row < list->count(); ++row) {
                const bool current = row == list->currentRow();
                add(name + QStringLiteral(" row %1").arg(row), list->viewport(),
                    list->visualItemRect(list->item(row)),
                    current ? QPalette::HighlightedText : QPalette::Text,
                    current ? QPalette::Highlight : row % 2 ? QPalette::AlternateBase : QPalette::Base,
                    current ? SelectionContrast : RolesContrast);
            }
        } else if (auto* edit = qobject_cast<QTextEdit*>(widget)) {
            add(name, edit->viewport(), edit->viewport()->rect(), QPalette::Text, edit->viewport()->backgroundRole());
        } else if (auto* memo = qobject_cast<MemoField*>(widget)) {
            add(name, memo->viewport(), memo->viewport()->rect(), QPalette::Text, memo->viewport()->backgroundRole());
        }
    }
    return texts;
}

// Where the texts of window are hard to read: each text with its contrast.
QStringList Unreadable(QWidget* window)
{
    QStringList unreadable;
    const QList<Text> texts = TextsOf(window);
    if (texts.isEmpty())
        unreadable << window->objectName() + QStringLiteral(": no text found");
    for (const Text& text : texts) {
        const QPalette& palette = text.widget->palette();
        const QColor back = palette.color(text.background);
        const double roles = Contrast(Over(palette.color(text.foreground), back), back);
        const double drawn = ContrastDrawn(text.drawn);
        if (roles < text.least || drawn < DrawnContrast)
            unreadable << QStringLiteral("%1: %2 by its roles, %3 drawn")
                              .arg(text.what)
                              .arg(roles, 0, 'f', 1)
                              .arg(drawn, 0, 'f', 1);
    }
    return unreadable;
}

// Runs show, which opens a modal box, and reports what Unreadable finds in
// the box once it is up; then closes it.
QStringList UnreadableModal(const std::function<void()>& show)
{
    QStringList unreadable;
    bool seen = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr)
            return;
        poll.stop();
        seen = true;
        unreadable = Unreadable(box);
        box->reject();
    });
    poll.start();
    show();
    if (!seen)
        unreadable << QStringLiteral("the box was not shown");
    return unreadable;
}

} // namespace

class DarkPaletteTest : public QObject {
    Q_OBJECT

    QPalette standard;

private slots:
    void initTestCase() { standard = QApplication::palette(); }
    void cleanup() { QApplication::setPalette(standard); }

    void everyWindowIsReadable_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("afterStart");
        QTest::newRow("the style's own palette") << false << false;
        QTest::newRow("a dark palette from the start") << true << false;
        QTest::newRow("a dark palette while the windows are up") << true << true;
    }

    void everyWindowIsReadable()
    {
        QFETCH(bool, dark);
        QFETCH(bool, afterStart);
        if (dark && !afterStart)
            QApplication::setPalette(DarkPalette());
        Program program = StartProgram();
        TForm1& form = *program.Form1;
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.Memo1->pasteText(QStringLiteral("Съешь же ещё этих мягких французских булок"));
        // A status on the bar: F4 on correct text warns.
        QTest::keyClick(&form, Qt::Key_F4);
        QVERIFY(!form.StatusText->status().isEmpty());
        const std::string garbled = "РџСЂРёРІРµС‚, РєР°Рє РґРµР»Р°?\nРЎРїР°СЃРёР±Рѕ, С…РѕСЂРѕС€Рѕ.";
        VariantsDialog variants(AutoRepair::Variants(garbled, 5));
        variants.show();
        QVERIFY(QTest::qWaitForWindowExposed(&variants));
        program.AboutBox->show();
        QVERIFY(QTest::qWaitForWindowExposed(program.AboutBox.get()));
        if (dark && afterStart)
            QApplication::setPalette(DarkPalette());
        QApplication::processEvents();

        QStringList unreadable;
        for (QWidget* window : {static_cast<QWidget*>(&form), static_cast<QWidget*>(program.AboutBox.get()),
                                static_cast<QWidget*>(&variants)})
            for (const QString& text : Unreadable(window))
                unreadable << window->objectName() + QStringLiteral(": ") + text;
        for (const QString& text : UnreadableModal([] { ShowInformation(QStringLiteral("Сведения")); }))
            unreadable << QStringLiteral("information box: ") + text;
        for (const QString& text : UnreadableModal([] { AskConfirmation(QStringLiteral("Вопрос")); }))
            unreadable << QStringLiteral("confirmation box: ") + text;
        QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join(u'\n')));
    }
};

QTEST_MAIN(DarkPaletteTest)
#include "DarkPaletteTest.moc"
