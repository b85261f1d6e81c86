#pragma once

#include "uiengine/ChannelValue.h"

#include <QString>

#include <stdexcept>

namespace brivon {

class AppLocalizations;

// A screen entry the host sent that cannot be read: not a map, or without a size.
class DisplayListError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A screen as the host lists it. Sizes are in points; scale is pixels per point.
struct DisplayInfo {
    QString id;
    QString name;
    double width = 0;
    double height = 0;
    double scale = 1;

    // "id" is taken as text whatever its type; a missing "name" is the localised "Display", a
    // missing "scale" 1. Raises DisplayListError without a numeric "width" and "height".
    static DisplayInfo fromChannel(const ui::ChannelValue& entry, const AppLocalizations& l10n);

    int pixelWidth() const;
    int pixelHeight() const;
    // "3840×2160": the size in pixels.
    QString resolutionLabel() const;
    // "Name · 3840×2160".
    QString toString() const;

    bool operator==(const DisplayInfo&) const = default;
};

}  // namespace brivon
