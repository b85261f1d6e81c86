#pragma once

#include <QObject>

#include <memory>

namespace brivon {

class KelRouter;
class MethodChannelLinksPlatform;

// Hands every link of a links platform to a router, from start on.
class KelLinks : public QObject {
    Q_OBJECT

public:
    explicit KelLinks(MethodChannelLinksPlatform& platform, QObject* parent = nullptr);

    // Subscribes once; later calls change nothing.
    void start(std::shared_ptr<const KelRouter> router);

private:
    MethodChannelLinksPlatform& platform_;
    bool started_ = false;
};

}  // namespace brivon
