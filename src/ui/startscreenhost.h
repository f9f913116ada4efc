#pragma once
// What the record view does with the start screen. The search window calls these; the
// part of the program that owns the start screen implements them.

namespace orlemis::ui {

class StartScreenHost {
public:
    virtual ~StartScreenHost() = default;
    // Hide the start screen, then close it (when it is open); it may be inside its own
    // button's click handler at this moment.
    virtual void hideAndUnloadStartScreen() = 0;
    // Show it modeless; when it is closed it is created anew and its load step runs.
    virtual void showStartScreen() = 0;
};

}  // namespace orlemis::ui
