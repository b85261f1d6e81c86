#include "BrivonIcons.h"

#include <QCache>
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

    // Kept per size, mode and scale: buttons ask for their icon at every paint, and every view
    // that shows an icon shares its engine.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // A picture of no size takes no painter: asked for one (a button laid out with no icon
        // room), the icon is an empty picture.
        const QSize pixels = size * scale;
        if (pixels.isEmpty()) return {};
        for (const Rendered& kept : rendered_)
            if (kept.size == size && kept.mode == mode && kept.scale == scale) return kept.pixmap;
        QPixmap pixmap(pixels);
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
    static constexpr std::size_t keptPixmaps = 8;

    std::shared_ptr<QSvgRenderer> renderer_;
    std::vector<Rendered> rendered_;
};

}  // namespace

QIcon brivonIcon(const QString& name, QRgb colour) {
    // Views ask for icons while they paint: each thread keeps the ones it read, by name and colour,
    // so that the file is read and parsed once.
    constexpr int keptIcons = 256;
    thread_local QCache<QString, QIcon> icons(keptIcons);
    const QString key = name + u'#' + QString::number(colour, 16);
    if (const QIcon* kept = icons.object(key)) return *kept;
    QFile file(iconFolder + name + QStringLiteral(".svg"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray svg = file.readAll();
    svg.replace("currentColor", QColor::fromRgba(colour).name(QColor::HexRgb).toLatin1());
    const QIcon icon(new SvgIconEngine(svg));
    icons.insert(key, new QIcon(icon));
    return icon;
}

}  // namespace brivon
