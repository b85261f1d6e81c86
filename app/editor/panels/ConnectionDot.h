#pragma once

#include <QIcon>
#include <QLabel>
#include <QRgb>

namespace brivon {

inline constexpr QRgb connectedGreen = 0xFF34C759;
inline constexpr QRgb disconnectedGrey = 0xFF6B6E76;

// The dot that tells whether an output (or any output) is shown somewhere.
QIcon connectionDotIcon(bool connected, int size);

// The dot as a label of its own size; `setConnected` repaints it.
class ConnectionDot : public QLabel {
    Q_OBJECT

public:
    ConnectionDot(int size, QWidget* parent = nullptr);

    void setConnected(bool connected);
    bool isConnected() const { return connected_; }

private:
    void paintDot();

    int size_;
    bool connected_ = false;
};

}  // namespace brivon
