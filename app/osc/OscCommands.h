#pragma once

#include "OscMessage.h"
#include "OscTarget.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace brivon {

namespace state {
class Container;
}
struct QuadMapping;
struct Scene;

// Runs OSC commands on the holders the editor uses: transport, master, output mode and scene.
// Addresses start with "/brivon" or "/ravavo"; others are ignored.
class OscCommands {
public:
    explicit OscCommands(state::Container& container) : container_(container) {}

    // Throws std::runtime_error when a command cannot run (a malformed escape in a layer name, a
    // number that is not finite or out of range where a time, level or marker is needed).
    void run(const OscMessage& message);
    // What the message would change if it ran now; never throws (a command that would fail is a
    // single command without a key).
    OscTarget targetOf(const OscMessage& message) const;

private:
    void seek(const OscMessage& message);
    void seekMarker(const OscMessage& message);
    void setMaster(const OscMessage& message);
    void fade(const OscMessage& message);
    void outputMode(const OscMessage& message, bool blackout);
    void layerProperty(const QStringList& parts, const OscMessage& message);
    // The layer an address part names, counted from the top or by display name; throws on a
    // malformed name.
    std::shared_ptr<const QuadMapping> layerNamed(const QString& part) const;

    state::Container& container_;
};

}  // namespace brivon
