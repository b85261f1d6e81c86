/*
 * Colours icons by editing SVG text. The factory reads the resource once, and the engine keeps
 * those bytes with both colours and tints a copy at each paint. Pixmap requests go through the
 * same paint routine, so both routes look alike.
 */
#include "ThemeIcons.h"

#include "BrivonColors.h"

#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace brivon {

namespace {

class TintedSvgEngine : public QIconEngine {
public:
    TintedSvgEngine(QByteArray svg, QColor colour, QColor disabled)
        : svg_(std::move(svg)), colour_(std::move(colour)), disabled_(std::move(disabled)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const QColor& colour = mode == QIcon::Disabled ? disabled_ : colour_;
        QByteArray tinted = svg_;
        // The hex name carries no alpha, so alpha goes into the painter's opacity below,
        // multiplied with what the painter already has: 0.5 on a painter at 0.5 draws at 0.25.
        tinted.replace("currentColor", colour.name(QColor::HexRgb).toLatin1());
        QSvgRenderer renderer(tinted);
        painter->save();
        painter->setOpacity(painter->opacity() * colour.alphaF());
        renderer.render(painter, rect);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(size);
        // A new pixmap holds undefined pixels, so it is cleared before the icon is drawn over it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    QIconEngine* clone() const override { return new TintedSvgEngine(svg_, colour_, disabled_); }

private:
    QByteArray svg_;
    QColor colour_;
    QColor disabled_;
};

QByteArray iconSource(const QString& name) {
    QFile file(QStringLiteral(":/icons/") + name + QStringLiteral(".svg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

QIcon themeIcon(const QString& name, const QColor& colour, const QColor& disabled) {
    const QColor off = disabled.isValid() ? disabled : QColor::fromRgba(brivonColors::outlineVariant);
    // The QIcon takes ownership of the engine.
    return QIcon(new TintedSvgEngine(iconSource(name), colour, off));
}

}  // namespace brivon
