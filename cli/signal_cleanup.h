// What the quire command does when SIGINT, SIGTERM or SIGHUP ends it: the
// library installs no handler, so the command removes the temporary file a
// run is writing (the library names it, see write/output_hooks.h), passes
// the signal on to its worker processes and waits for them to clean up the
// same way, and then ends by the same signal with its default action, so
// that its parent sees the usual status.
#pragma once

#include <sys/types.h>

namespace quire_cli {

// 'install_signal_cleanup()' - handle SIGINT, SIGTERM and SIGHUP as above;
// a signal that was ignored when the command started (nohup, a background
// job) stays ignored.
void install_signal_cleanup();

// A worker process of this command, known to the handler while it runs.
// 'track_worker()' when it is started, 'untrack_worker()' before it is
// waited for (its PID cannot be reused before that).
void track_worker(pid_t pid);
void untrack_worker(pid_t pid);

// 'become_worker()' - in a new worker, forked with the ending signals held
// (quire::ending_signals_held) so that no handler runs before this: forgets
// the parent's workers, arranges to end by SIGTERM (removing its temporary
// file) when the parent dies, also by SIGKILL, and lets the ending signals
// in again. False when the parent has already gone.
bool become_worker(pid_t parent);

}  // namespace quire_cli
