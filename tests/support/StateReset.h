// SPDX-License-Identifier: GPL-3.0-or-later
// The one way back to the state a test process starts in. The program sets these once at
// start-up and tests change them case by case: the object model's shared state, the RAS table
// in use, the window host, the service look-up, the write-fault seam and the client's line to
// the service (resetState), and above them the user interface's globals, its program folder
// and end, the desktop and the progress window's tick, plan and place (resetUiState). A fixture
// holds a StateReset as its first member, so that the reset runs before its other parts are
// made and again after they are gone; a test that ends one engine and makes another in the
// same case still calls ras::resetSharedState() itself.
#pragma once

namespace testing_support {

// The layers below the windows (library telvane_test_support).
void resetState();
// The user interface's state, then resetState() (library telvane_test_support_ui, which every test
// with widgets links). The windows themselves are the UI fixture's: it unloads and destroys them
// while the RAS table and the desktop they use still live.
void resetUiState();

class StateReset {
public:
    explicit StateReset(void (*reset)() = resetState) : reset_(reset) { reset_(); }
    ~StateReset() { reset_(); }
    StateReset(const StateReset&) = delete;
    StateReset& operator=(const StateReset&) = delete;

private:
    void (*reset_)();
};

}  // namespace testing_support
