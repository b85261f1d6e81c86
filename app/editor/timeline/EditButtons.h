#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QVBoxLayout;
class QPushButton;

namespace brivon {

// How a timeline edit dialog closed: Save, Delete (or Remove), or neither.
enum class EditChoice { none, save, remove };

// The action row of the timeline's edit dialogs: the red delete button at the left, Cancel and
// the emphasised Save at the right. Delete and Save close the dialog with their choice.
struct EditButtons {
    QHBoxLayout* row;
    QPushButton* remove;
    QPushButton* cancel;
    QPushButton* save;
};

EditButtons makeEditButtons(QDialog& dialog, EditChoice& choice, const QString& removeText);

// Makes the dialog modal, at least `width` wide, with its column of rows `spacing` apart under the
// title; the column.
QVBoxLayout* beginEditDialog(QDialog& dialog, int width, const QString& title, int spacing = 12);

}  // namespace brivon
