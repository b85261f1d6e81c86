#pragma once

#include <QString>

// The channels between the host and the app's engines.
namespace brivon::host::channelNames {

inline const QString display = QStringLiteral("app.brivon/display");
inline const QString files = QStringLiteral("app.brivon/files");
inline const QString auth = QStringLiteral("app.brivon/auth");
// "flush" asks the app to write what is pending before the program quits; it answers when done.
inline const QString quit = QStringLiteral("app.brivon/quit");
inline const QString exportVideo = QStringLiteral("app.brivon/export");
inline const QString vision = QStringLiteral("app.brivon/vision");
inline const QString waveform = QStringLiteral("app.brivon/waveform");
inline const QString audio = QStringLiteral("app.brivon/audio");
inline const QString thumbnail = QStringLiteral("app.brivon/thumbnail");
// The message channel of each output window's engine.
inline const QString output = QStringLiteral("app.brivon/output");

}  // namespace brivon::host::channelNames
