#pragma once

#include <QObject>

#include <memory>

class QWidget;

namespace brivon {

class AppLocalizations;

// The message set of a view and of every view below it. The root view installs one; views find
// the nearest one above them through AppLocalizations::of.
class LocalizationScope : public QObject {
    Q_OBJECT

public:
    // Gives `view` a scope holding `localizations`, or gives its scope that set.
    static void install(QWidget& view, std::shared_ptr<const AppLocalizations> localizations);
    // The set of the nearest scope on `view` or above it; null when there is none.
    static std::shared_ptr<const AppLocalizations> nearest(const QWidget* view);

private:
    LocalizationScope(QWidget& view, std::shared_ptr<const AppLocalizations> localizations);

    std::shared_ptr<const AppLocalizations> localizations_;
};

}  // namespace brivon
