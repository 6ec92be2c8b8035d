// SPDX-License-Identifier: MIT
#include "ui/Pictures.h"

#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QString>

#include <cmath>
#include <memory>

namespace Glyphmill::Pictures {

namespace {

// The ":/" paths name Qt resources, so the pictures must be built into the program's resources
// under these very names.
const QString ProgramSvg = QStringLiteral(":/pictures/glyphmill.svg");
const QString ProgramXpm = QStringLiteral(":/pictures/glyphmill.xpm");
const QString HelpSvg = QStringLiteral(":/pictures/help.svg");
const QString AboutSceneSvg = QStringLiteral(":/pictures/about-scene.svg");

// Where the program's figure stands in the About picture's 47 × 58.
const QRectF AboutFigure(0.5, 11.0, 46.0, 46.0);
constexpr QSize AboutSize(47, 58);

// The same picture in grey: each pixel's lightness, raised towards white
// as the disabled glyphs of the platform's buttons are, its alpha kept.
QImage Greyed(QImage image)
{
    // Plain ARGB32 holds colours not multiplied by alpha, so qGray() sees a half-transparent
    // pixel's true colour and not a darkened one.
    image = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The result stays within a byte: black (0) gives 96, mid grey (128) gives 96 + 80 =
            // 176 and white (255) gives 96 + 159 = 255.
            const int grey = 96 + qGray(row[x]) * 5 / 8;
            row[x] = qRgba(grey, grey, grey, qAlpha(row[x]));
        }
    }
    return image;
}

// Stretches the whole SVG over an image of the given size in device pixels.
QImage Rendered(QSvgRenderer& svg, QSize pixels)
{
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage's pixels are uninitialised, so without this the parts the SVG leaves bare would
    // show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    return image;
}

// An icon drawn from an SVG file at exactly the size asked for (which
// already counts the device pixel ratio), with pixmaps added for sizes that
// have a hand-drawn picture of their own. The file is read on first use.
class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(QString file) : file_(std::move(file)) {}

    // A copy shares the parsed SVG when there is one already; otherwise it parses its own on first
    // use.
    QIconEngine* clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("GlyphmillSvg"); }

    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State) override
    {
        // Pictures for other modes are dropped, as pixmap() derives the disabled look from the
        // normal one. Add pictures before their size is first asked for, since the cache is
        // consulted before drawn_.
        if (mode == QIcon::Normal)
            drawn_.insert(SizeKey(pixmap.size()), pixmap);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override
    {
        QList<QSize> sizes;
        for (auto it = drawn_.cbegin(); it != drawn_.cend(); ++it)
            sizes << it.value().size();
        if (sizes.isEmpty())
            sizes << renderer().defaultSize();
        return sizes;
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State) override
    {
        if (size.isEmpty())
            return {};
        const QString key = QStringLiteral("%1x%2:%3").arg(size.width()).arg(size.height()).arg(int(mode));
        if (auto cached = cache_.constFind(key); cached != cache_.cend())
            return *cached;
        // A hand-drawn picture serves its exact size alone: with a 32 × 32 one added, 32 × 32 uses
        // it and 33 × 33 is rendered from the SVG.
        QImage image = drawn_.contains(SizeKey(size)) ? drawn_.value(SizeKey(size)).toImage() : Rendered(renderer(), size);
        if (mode == QIcon::Disabled)
            image = Greyed(std::move(image));
        const QPixmap pixmap = QPixmap::fromImage(image);
        cache_.insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // Asks for a pixmap in device pixels, so that nothing is rescaled on the screen: a 16 × 16
        // rect at ratio 1.5 gets a 24 × 24 pixmap.
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QSize pixels(std::lround(rect.width() * ratio), std::lround(rect.height() * ratio));
        painter->drawPixmap(rect, pixmap(pixels, mode, state));
    }

private:
    // Width in the upper 32 bits, height in the lower, so 16 × 32 and 32 × 16 get different keys.
    static qint64 SizeKey(QSize size) { return (qint64(size.width()) << 32) | quint32(size.height()); }

    QSvgRenderer& renderer()
    {
        if (!renderer_)
            renderer_ = std::make_shared<QSvgRenderer>(file_);
        return *renderer_;
    }

    QString file_;
    std::shared_ptr<QSvgRenderer> renderer_;
    QHash<qint64, QPixmap> drawn_;
    QHash<QString, QPixmap> cache_;
};

} // namespace

QIcon ProgramIcon()
{
    // QIcon takes ownership of the engine.
    QIcon icon(new SvgIconEngine(ProgramSvg));
    icon.addPixmap(QPixmap(ProgramXpm));
    return icon;
}

QIcon HelpGlyph()
{
    return QIcon(new SvgIconEngine(HelpSvg));
}

QPixmap AboutPicture(qreal devicePixelRatio)
{
    // At ratio 1.5 this gives 71 × 87 pixels (70.5 rounds up).
    const QSize pixels(std::lround(AboutSize.width() * devicePixelRatio),
                       std::lround(AboutSize.height() * devicePixelRatio));
    QSvgRenderer scene(AboutSceneSvg);
    QImage image = Rendered(scene, pixels);
    {
        // The inner block ends this painter before the image is converted below.
        QPainter painter(&image);
        // After scaling, AboutFigure can stay in the picture's own 47 × 58 units at every ratio.
        painter.scale(devicePixelRatio, devicePixelRatio);
        QSvgRenderer(ProgramSvg).render(&painter, AboutFigure);
    }
    // Opaque, as the picture always was: 24 bits per pixel.
    QPixmap pixmap = QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
    // Without the ratio the pixmap would be shown at its size in pixels, larger than 47 × 58 on a
    // scaled screen.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

} // namespace Glyphmill::Pictures
