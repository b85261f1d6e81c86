#pragma once

#include <QPointer>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <memory>

namespace brivon::host {

// One output's window: borderless over a whole screen, or a normal 16:9 window titled after the
// output. Black behind its content; its frames are shown without waiting for the vertical sync.
// Tells its owner when it was resized or closed from outside.
class OutputWindow : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize windowedSize{960, 540};

    // Covers `screen` when one is given.
    OutputWindow(const QString& outputId, QScreen* screen, std::unique_ptr<QWidget> content);

    bool isWindowed() const { return windowed_; }
    // The screen this window covers; null for a windowed output.
    QScreen* coveredScreen() const { return covered_; }
    // Covers the screen again after its geometry changed.
    void fitScreen();
    // Shows this content instead of the one before, which is deleted.
    void setContent(std::unique_ptr<QWidget> content);

signals:
    void resized();
    // Closed by the user or the window system, not by its owner.
    void closing();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Makes the native window now, never waiting for the vertical sync (swap interval 0).
    void createUnsynced();

    // Null once the screen is gone.
    QPointer<QScreen> covered_;
    bool windowed_;
    QSize corrected_;
};

}  // namespace brivon::host
