#include "app/unstopped_worker_end.hpp"

#include "foundation/worker.hpp"

#include <string>

namespace axion {

namespace {

// The windows' owners are about to free what such a worker may still use, and a join may wait for
// it for good, so the tool ends here and says why. Nothing of the GUI runs on the way out: the
// thread that let the worker go may be the GUI thread holding a lock.
[[noreturn]] void end_for_unstopped_worker(const std::string& who, const std::string& what) {
    end_process_for_worker(who, what + "; the tool ends");
}

} // namespace

void install_unstopped_worker_end() { set_unstopped_worker_handler(end_for_unstopped_worker); }

} // namespace axion
