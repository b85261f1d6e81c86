#pragma once

#include "ProjectorTargets.h"

#include <QString>
#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace brivon {

class ConnectionDot;
class ElidedLabel;

// What one output's row of the projectors dialog shows.
struct ProjectorRowState {
    enum class Status { none, connected, connecting, error };

    QString name;
    bool connected = false;
    std::vector<ProjectorTarget> targets;
    // The value the menu shows.
    QString shown;
    bool removable = false;
    Status status = Status::none;
    QString statusText;
};

// One output of the projectors dialog: its dot and name, its target menu, remove, Open or Close,
// and the status line under it.
class ProjectorRow : public QWidget {
    Q_OBJECT

public:
    ProjectorRow(QString outputId, QWidget* parent);

    const QString& outputId() const { return outputId_; }
    void setRowState(const ProjectorRowState& state);

    QComboBox* targetBox() const { return targets_; }
    QPushButton* openButton() const { return open_; }
    QPushButton* closeButton() const { return close_; }
    QToolButton* removeButton() const { return remove_; }
    QLabel* statusLine() const { return status_; }
    ConnectionDot* dot() const { return dot_; }

signals:
    void targetChosen(const QString& value);
    void openPressed();
    void closePressed();
    void removePressed();

private:
    QString outputId_;
    ConnectionDot* dot_;
    ElidedLabel* name_;
    QComboBox* targets_;
    QToolButton* remove_;
    QPushButton* open_;
    QPushButton* close_;
    QLabel* status_;
    std::vector<ProjectorTarget> shownTargets_;
};

}  // namespace brivon
