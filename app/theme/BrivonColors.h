/*
 * Compile-time colour constants shared by the palette, the style sheet and the icons, each fully
 * opaque with 0xFF in its top byte.
 */
#pragma once

#include <QRgb>

// The application's colours as 32-bit ARGB.
namespace brivon::brivonColors {

inline constexpr QRgb primary = 0xFF42C8F5;
inline constexpr QRgb onPrimary = 0xFF09090B;
inline constexpr QRgb primaryContainer = 0xFF153A49;
inline constexpr QRgb onPrimaryContainer = 0xFFF5F5F7;
inline constexpr QRgb error = 0xFFFF6666;
inline constexpr QRgb surface = 0xFF17171B;
inline constexpr QRgb onSurface = 0xFFF5F5F7;
inline constexpr QRgb surfaceLowest = 0xFF09090B;
inline constexpr QRgb surfaceLow = 0xFF111114;
// Equal to surface but a constant of its own, so changing one leaves the other.
inline constexpr QRgb surfaceContainer = 0xFF17171B;
inline constexpr QRgb surfaceHigh = 0xFF1F2025;
inline constexpr QRgb surfaceHighest = 0xFF262A31;
// Secondary text.
inline constexpr QRgb onSurfaceVariant = 0xFFA8A8B0;
// Fine print, dimmer than secondary text.
inline constexpr QRgb onSurfaceDim = 0xFF7E7E88;
inline constexpr QRgb outline = 0xFF2C2D33;
inline constexpr QRgb outlineVariant = 0xFF41434C;
// Same value as surfaceLowest and onPrimary; this one fills the palette's Window role.
inline constexpr QRgb pageBackground = 0xFF09090B;
inline constexpr QRgb canvas = 0xFF000000;
inline constexpr QRgb divider = 0xFF2C2D33;
// Default colour of brivonIcon().
inline constexpr QRgb icon = 0xFFFFFFFF;

}  // namespace brivon::brivonColors
