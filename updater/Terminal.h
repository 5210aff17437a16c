#pragma once
// The updater's two faces: a progress bar on the terminal, and a small
// window with a progress bar and a Close button when a display is there.
#include "update/UpdateFile.h"

namespace tessarel::updater {

// Exit codes: every operation succeeded, an operation failed, nothing was
// sent because the operation file or a file it names is not usable.
inline constexpr int Exit_Ok = 0;
inline constexpr int Exit_Failed = 1;
inline constexpr int Exit_Not_Started = 2;

int runOnTerminal(const update::PlanRead& read);
int runInWindow(int argc, char** argv, const update::PlanRead& read);

} // namespace tessarel::updater
