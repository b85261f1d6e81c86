#pragma once

#include "model/Interpolation.h"
#include "model/Keyframe.h"

#include <QDialog>

#include <optional>
#include <variant>
#include <vector>

namespace brivon {

// The menu of a layer's keyframes at one time: the properties keyed there, the five easings with
// the current one marked, and Remove keyframe.
class KeyframeMenu : public QDialog {
    Q_OBJECT

public:
    struct Remove {};
    using Choice = std::variant<Interpolation, Remove>;

    // `keyframes` are those within the time window, in the layer's order; at least one.
    KeyframeMenu(const std::vector<Keyframe>& keyframes, Duration time, QWidget* parent);

    const std::optional<Choice>& choice() const { return choice_; }

    // The keyframes of the list within 20 ms of t, in list order.
    static std::vector<Keyframe> keyframesNear(const std::vector<Keyframe>& keyframes, Duration t);

private:
    void addOption(const QString& title, bool current, Choice choice, bool destructive);

    std::optional<Choice> choice_;
};

}  // namespace brivon
