#pragma once

#include <string>

namespace qvn::support {

// Test control of the daemons: parks the calling thread at a named stage of start-up, of a
// cycle or of shut-down, so that a process test can deliver a signal exactly there.
//
// Off unless the environment names the stage: QVN_TEST_HOLD holds a comma-separated list of
// stage names and QVN_TEST_HOLD_DIR a folder. On reaching a listed stage the thread creates
// "<dir>/<stage>.reached" and waits until "<dir>/<stage>.go" exists. Without both variables,
// or for a stage not listed, it returns at once.
void holdAtStage(const char* stage);

}  // namespace qvn::support
