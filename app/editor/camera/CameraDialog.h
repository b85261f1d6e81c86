#pragma once

#include "net/FoundStation.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace brivon {

class CameraLink;
class KnownStations;
class StationDiscovery;

namespace state {
class Container;
}

// The camera devices on the network (stations that announce a camera, then every device
// announcing "_brivon-cam._tcp") with a Connect button each, the linked camera with its
// Disconnect button, and the outcome of the last attempt. Connecting uses the remembered code or
// asks for one, and asks once more after a refused code; a linked camera shows the panel and
// closes the dialog. Browses for camera devices while it is open.
class CameraDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int contentWidth = 420;

    CameraDialog(state::Container& container, QWidget* parent);
    ~CameraDialog() override;

    // The devices listed, in their order.
    std::vector<FoundStation> devices() const;
    // The device's Connect button; null while it connects or when it is not listed.
    QPushButton* connectButton(const QString& deviceId) const;
    QPushButton* disconnectButton() const;
    QLabel* errorLabel() const { return error_; }
    QLabel* searchingLabel() const;
    QPushButton* doneButton() const { return done_; }

    // What a Connect press does.
    void connectTo(const FoundStation& device);

private:
    bool isOpen() const;
    void scheduleRebuild();
    void rebuild();
    void dial(const FoundStation& device, const QString& code);
    void askCode(const FoundStation& device, std::function<void(const std::optional<QString>&)> then);
    void finish(const std::optional<QString>& result);

    state::Container& container_;
    std::shared_ptr<CameraLink> link_;
    std::shared_ptr<StationDiscovery> stations_;
    std::shared_ptr<StationDiscovery> cameras_;
    std::shared_ptr<KnownStations> known_;
    // The id of the device being connected.
    std::optional<QString> connecting_;
    QVBoxLayout* rows_;
    QWidget* list_ = nullptr;
    QLabel* error_;
    QPushButton* done_;
    bool rebuildPending_ = false;
    // The link as the rows show it: live frames change the link but nothing listed here.
    bool shownLinked_ = false;
    QString shownStation_;
    std::vector<QMetaObject::Connection> connections_;
};

// Shows the dialog modal over the view and returns once it is closed.
void showCameraDialog(QWidget* view, state::Container& container);

}  // namespace brivon
