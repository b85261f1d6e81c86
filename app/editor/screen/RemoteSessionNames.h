#pragma once

#include "state/Notifier.h"

#include <QString>

#include <optional>

namespace brivon {

// The names a controller editing a station's project shows: the station's and the project's
// (empty when the station sent none).
struct RemoteSessionNames {
    QString station;
    QString project;
    bool operator==(const RemoteSessionNames&) const = default;
};

// The remote-editing session of a controller, or none. Nothing opens one yet, so it stays none.
extern const state::StateProvider<std::optional<RemoteSessionNames>> remoteSessionProvider;

// The editor page's title: "station · project" during a remote session, else the open project's
// name, else the product's name.
QString editorTitle(const std::optional<RemoteSessionNames>& remote, const QString* projectName);

}  // namespace brivon
