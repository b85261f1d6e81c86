#pragma once

#include <QString>
#include <QStringList>

namespace brivon {

class AppLocalizations;

// The project archive's file type in the open and save dialogs: one extension, "brvn".
namespace projectFileType {

inline const QString extension = QStringLiteral("brvn");
QString label(const AppLocalizations& l10n);
inline QStringList extensions() { return {extension}; }
// The project name with \ / : * ? " < > | made "_", for the file names of its exports.
QString safeStem(const QString& projectName);
// The safe stem, then ".brvn".
QString suggestedName(const QString& projectName);
// The chosen path with ".brvn" appended unless it ends so (compared with case).
QString withExtension(const QString& path);

}  // namespace projectFileType

}  // namespace brivon
