#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace brivon {

// Where a screen shows short transient messages (its snack bar). The screen installs one on its
// root view; views below it find the nearest one.
class MessagePlace : public QObject {
    Q_OBJECT

public:
    using Show = std::function<void(const QString&)>;

    // Gives `view` a place that shows messages through `show`, or gives its place that way.
    static void install(QWidget& view, Show show);
    // Shows the text in the nearest place on `view` or above it; false when there is none.
    static bool showMessage(const QWidget* view, const QString& text);
    // The view holding the nearest place on `view` or above it; null when there is none. Work
    // that outlives `view` keeps this to show its outcome.
    static QWidget* nearestHost(QWidget* view);

private:
    MessagePlace(QWidget& view, Show show);

    Show show_;
};

}  // namespace brivon
