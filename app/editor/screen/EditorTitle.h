#pragma once

#include "net/RemoteSession.h"

#include <QString>

#include <optional>

namespace brivon {

// The editor page's title: "station · project" during a remote session, else the open project's
// name, else the product's name.
QString editorTitle(const std::optional<RemoteSession>& remote, const QString* projectName);

}  // namespace brivon
