// How the tool ends when a worker let go under a lock does not end (foundation/worker.hpp): the
// tool's main() installs it before anything starts a worker, and the exit tests' helper program
// installs the same, so what they check is the tool's own decision.
#pragma once

namespace axion {

// From now on a worker that was let go while the wait for it was refused, and that has not ended
// in the moment it was given, ends the process with status 1 and a line on standard error naming it.
void install_unstopped_worker_end();

} // namespace axion
