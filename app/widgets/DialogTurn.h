#pragma once

#include <QString>

#include <memory>

namespace brivon {

// One request at a time for an action that opens a dialog. A request holds its action's turn from
// the moment it is made until its dialog has closed; a second request made meanwhile (a key
// pressed twice before the dialog showed, an event in the dialog's own event loop) gets no turn
// and is ignored, and the dialog open at that moment comes to the front. The turn ends with the
// last copy of what `take` gave. Used on the GUI thread only.
class DialogTurn {
public:
    using Held = std::shared_ptr<const DialogTurn>;

    // The turn of `action`; none while another request holds it.
    static Held take(const QString& action);

    DialogTurn(const DialogTurn&) = delete;
    DialogTurn& operator=(const DialogTurn&) = delete;
    ~DialogTurn();

private:
    explicit DialogTurn(QString action);

    QString action_;
};

}  // namespace brivon
