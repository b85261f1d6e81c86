#pragma once

namespace brivon {

// Ends the edit of the text or number field that holds the keyboard focus, as a press outside
// it would: what was typed there and not yet confirmed with Enter is submitted at once, before the
// caller writes the project or takes the field away. Nothing when no field is being edited.
void commitFocusedField();

}  // namespace brivon
