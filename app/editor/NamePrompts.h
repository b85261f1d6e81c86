#pragma once

#include <QString>

class QWidget;

namespace brivon {

namespace state {
class Container;
}

// The editor's name prompts for its outputs, layers, folders and alignments. Each asks over the
// page of the view that asked and waits. The page outlives a relayout, which may take the view
// away meanwhile: the name typed is then still applied, through the container, to the item the
// prompt was opened for (by id), and to nothing once that item is gone. The caller, a view of a
// layout, must touch nothing of its own after the call.
namespace namePrompts {

void renameOutput(QWidget* view, state::Container& container, QString outputId);
void renameLayer(QWidget* view, state::Container& container, QString layerId);
void renameFolder(QWidget* view, state::Container& container, QString groupId);
// Saves the vertices of every layer as a new alignment under the name typed.
void saveAlignment(QWidget* view, state::Container& container);
void renameAlignment(QWidget* view, state::Container& container, QString alignmentId);

}  // namespace namePrompts

}  // namespace brivon
