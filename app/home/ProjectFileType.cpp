/*
 * Makes the file names for project archives.
 */
#include "ProjectFileType.h"

#include "l10n/AppLocalizations.h"

namespace brivon::projectFileType {

QString label(const AppLocalizations& l10n) {
    return l10n.brivonProjectFileType();
}

QString safeStem(const QString& projectName) {
    QString name = projectName;
    // For example, "A/B: 1" becomes "A_B_ 1".
    for (const QChar bad : QStringLiteral("\\/:*?\"<>|")) name.replace(bad, u'_');
    return name;
}

QString suggestedName(const QString& projectName) {
    return safeStem(projectName) + u'.' + extension;
}

QString withExtension(const QString& path) {
    const QString suffix = u'.' + extension;
    // "show.brvn" stays as it is, while "show.BRVN" becomes "show.BRVN.brvn".
    return path.endsWith(suffix, Qt::CaseSensitive) ? path : path + suffix;
}

}  // namespace brivon::projectFileType
