#pragma once

#include <string>

namespace qvn::zavi {

// Outcome of one run of an external program.
struct ScriptResult {
    bool started = false;   // false when the program could not be started at all
    bool exited = false;    // true when it ended through exit() rather than a signal
    int exitStatus = -1;    // exit status when `exited`
    int signal = 0;         // terminating signal when it was killed
    int error = 0;          // errno of a failed start or wait

    bool succeeded() const { return started && exited && exitStatus == 0; }
};

// Runs `path` (no arguments) and waits for it to end.
//
// The child starts with an empty signal mask and every signal at its default disposition, so
// that it and its own children can be stopped even though the daemon's threads block SIGINT
// and SIGTERM, and with a minimal fixed environment instead of the daemon's.
ScriptResult runScript(const std::string& path);

}  // namespace qvn::zavi
