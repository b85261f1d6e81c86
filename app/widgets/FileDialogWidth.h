#pragma once

#include <QObject>

class QFileDialog;

namespace brivon {

// Widens a file dialog, never narrows it, so that its file list shows every column whole beside
// the side bar and its folder row the folder's path whole: when it opens, and again each time a
// folder's files are read (their dates and sizes known). Within the dialog's screen, and centred
// where it was. Lives as the dialog's child.
class FileDialogWidth : public QObject {
    Q_OBJECT

public:
    explicit FileDialogWidth(QFileDialog* dialog);

    // Pixels the dialog lacks for its columns and its path (0 when it shows them whole).
    static int missingWidth(const QFileDialog& dialog);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Open: about its centre; opening: its size only (the dialog places itself next).
    void fit(bool keepCentre);

    QFileDialog* dialog_;
};

}  // namespace brivon
