#pragma once

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace brivon {

// The open-file dialog over the view with one type group: its label and extensions (without
// dots), each listed in lower and upper case since file names match case on Linux. The chosen
// file, or none when cancelled or when the view went away meanwhile. One file dialog is open at a
// time: asked again while one is, this brings it to the front and gives none.
std::optional<QString> chooseOpenFile(QWidget* view, const QString& title, const QString& typeLabel,
                                      const QStringList& extensions);

// The save-file dialog over the view with one type group and a suggested file name. The chosen
// path as typed, or none when cancelled, when the view went away meanwhile or while another file
// dialog is open.
std::optional<QString> chooseSaveFile(QWidget* view, const QString& typeLabel, const QStringList& extensions,
                                      const QString& suggestedName);
// The same with a ready name filter ("Label (*.mp4)").
std::optional<QString> chooseSaveFile(QWidget* view, const QString& filter, const QString& suggestedName);
// "Label (*.jpg *.JPG …)".
QString fileTypeFilter(const QString& typeLabel, const QStringList& extensions);

}  // namespace brivon
