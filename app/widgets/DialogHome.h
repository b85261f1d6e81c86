#pragma once

#include <QObject>

class QWidget;

namespace brivon {

// The widget a dialog belongs to: the page or window it opens over, never the panel, toolbar or
// row that opened it, which a relayout or a rebuild of the page may replace while the dialog
// waits. The navigator's pages and the root view are homes; a dialog's home goes with its page.
class DialogHome : public QObject {
    Q_OBJECT

public:
    // Makes `page` the home of the dialogs opened from the widgets inside it.
    static void install(QWidget& page);
    // The parent for a dialog opened from `opener`: the nearest home or window at or above it.
    static QWidget* of(QWidget* opener);

private:
    explicit DialogHome(QWidget& page);
};

}  // namespace brivon
