#pragma once

#include "net/FoundStation.h"
#include "net/PeerRole.h"
#include "state/Subscription.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace brivon {

namespace state {
class Container;
}
class OutputView;

// The page that makes this device a control (or camera) of another station: the stations found
// on the network and the remembered ones, the pairing code, a manual address, and once connected
// the station's output preview, the way into the editor and "Disconnect". Leaving the page keeps
// the connection.
class RemoteScreen : public QWidget {
    Q_OBJECT

public:
    // Longest wait for a connect to settle before the station is not remembered.
    static constexpr std::chrono::milliseconds connectSettle{8000};

    explicit RemoteScreen(state::Container& container, QWidget* parent = nullptr);
    ~RemoteScreen() override;

    // Pushes the page on the root navigator; nothing while the root view is not mounted.
    static void open(state::Container& container);

    // For tests and the screen's own buttons.
    void connectTo(const FoundStation& station);
    void connectManual();
    QString notice() const;

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildDisconnected(QWidget* page);
    void buildConnected(QWidget* page);
    void rebuild();
    void rebuildRows();
    void rebuildConnected();
    QWidget* stationRow(const struct RemoteStationRow& row, bool spinning);
    void forget(const FoundStation& station);
    void showNotice(const QString& text);
    void openEditor();
    void retranslate();
    void checkSettled();
    void stationClosedProject();

    state::Container& container_;
    PeerRole role_ = PeerRole::control;

    QStackedWidget* views_;
    // Disconnected view.
    QLabel* title_;
    QPushButton* controlRole_;
    QPushButton* cameraRole_;
    QButtonGroup* roles_;
    QLabel* codeLabel_;
    QLineEdit* code_;
    QLabel* codeHelper_;
    QLabel* error_;
    QLabel* stationsHeading_;
    QWidget* searching_;
    QWidget* searchSpinner_;
    QLabel* searchingText_;
    QVBoxLayout* rows_;
    QLabel* manualHeading_;
    QLineEdit* manual_;
    QPushButton* manualConnect_;
    QPushButton* back_;
    // Connected view.
    QLabel* connectedTitle_;
    QLabel* previewCaption_;
    QWidget* previewArea_;
    OutputView* preview_;
    QLabel* noPreview_;
    QPushButton* edit_;
    QPushButton* disconnect_;
    QPushButton* connectedBack_;

    QLabel* notice_;
    QTimer noticeTimer_;
    // The connect whose outcome is awaited, to remember the station when it pairs.
    struct Settling {
        FoundStation station;
        QString code;
    };
    std::optional<Settling> settling_;
    QElapsedTimer settleClock_;
    QTimer settle_;

    state::Subscription session_;
    state::Subscription openRequests_;
    state::Subscription closedRequests_;
    state::Subscription l10n_;
};

}  // namespace brivon
