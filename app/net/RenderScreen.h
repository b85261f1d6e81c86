#pragma once

namespace brivon {

class Navigator;

// The station's full-screen render of the received output state. Not built yet: pushing it
// shows nothing.
class RenderScreen {
public:
    static void push(Navigator& navigator);
};

}  // namespace brivon
