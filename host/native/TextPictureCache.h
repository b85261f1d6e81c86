#pragma once

#include <QHash>
#include <QImage>
#include <QString>
#include <QtGlobal>

#include <list>
#include <optional>
#include <utility>

namespace brivon {

// Text pictures by recipe string, the least recently used dropped first once their bytes pass the
// budget; the picture stored last always stays. Keyframed effects make a new recipe string at
// every output state while playing, so an unbounded cache would grow through a whole show.
class TextPictureCache {
public:
    static constexpr qint64 defaultBudget = 128LL * 1024 * 1024;

    explicit TextPictureCache(qint64 budgetBytes = defaultBudget) : budget_(budgetBytes) {}

    // The picture, now the most recently used.
    std::optional<QImage> find(const QString& recipe);
    void insert(const QString& recipe, const QImage& picture);

    qint64 bytes() const { return used_; }
    qsizetype size() const { return index_.size(); }
    bool contains(const QString& recipe) const { return index_.contains(recipe); }

private:
    using Entry = std::pair<QString, QImage>;

    // Most recently used first.
    std::list<Entry> entries_;
    QHash<QString, std::list<Entry>::iterator> index_;
    qint64 budget_;
    qint64 used_ = 0;
};

}  // namespace brivon
