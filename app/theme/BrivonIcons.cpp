#include "BrivonIcons.h"

#include <QColor>
#include <QFile>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include <memory>
#include <vector>

namespace brivon {

namespace {

// Where every icon lives.
const QString iconFolder = QStringLiteral(":/icons/");

constexpr double disabledOpacity = 0.38;

class SvgIconEngine final : public QIconEngine {
public:
    explicit SvgIconEngine(const QByteArray& svg) : renderer_(std::make_shared<QSvgRenderer>(svg)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        painter->save();
        if (mode == QIcon::Disabled) painter->setOpacity(painter->opacity() * disabledOpacity);
        renderer_->render(painter, rect);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // Kept per size, mode and scale: buttons ask for their icon at every paint.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        for (const Rendered& kept : rendered_)
            if (kept.size == size && kept.mode == mode && kept.scale == scale) return kept.pixmap;
        QPixmap pixmap(size * scale);
        pixmap.fill(Qt::transparent);
        {
            QPainter painter(&pixmap);
            painter.setRenderHint(QPainter::Antialiasing);
            paint(&painter, pixmap.rect(), mode, state);
        }
        pixmap.setDevicePixelRatio(scale);
        if (rendered_.size() == keptPixmaps) rendered_.erase(rendered_.begin());
        rendered_.push_back({size, mode, scale, pixmap});
        return pixmap;
    }

    QIconEngine* clone() const override { return new SvgIconEngine(*this); }
    QString key() const override { return QStringLiteral("brivon-svg"); }

private:
    struct Rendered {
        QSize size;
        QIcon::Mode mode;
        qreal scale;
        QPixmap pixmap;
    };
    static constexpr std::size_t keptPixmaps = 4;

    std::shared_ptr<QSvgRenderer> renderer_;
    std::vector<Rendered> rendered_;
};

}  // namespace

QIcon brivonIcon(const QString& name, QRgb colour) {
    QFile file(iconFolder + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", QColor::fromRgba(colour).name(QColor::HexRgb).toLatin1());
    return QIcon(new SvgIconEngine(svg));
}

}  // namespace brivon
