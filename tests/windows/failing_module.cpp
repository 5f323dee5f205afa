// A module of the test build waterlevel_startfail whose start-up fails, before the
// application object exists: the program ends with exit code 217 and shows no box.

#include "failure.h"

namespace {

struct FailingStart {
    FailingStart() { throw wl::Failure("A module cannot start"); }
};

// Started before the modules of the application object (which start at the default
// priority), after the program's failure handlers (the first priority).
#if defined(__GNUC__)
__attribute__((init_priority(200)))
#endif
const FailingStart failingStart;

}  // namespace
