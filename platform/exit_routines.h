// The routines a program registers to run at its end: the last registered
// runs first, and each runs once.
#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace vantrel {

class ExitRoutines {
public:
    void Add(std::function<void()> routine) { routines_.push_back(std::move(routine)); }

    // Runs them all, last registered first; the list is empty afterwards.
    void RunAll() {
        auto routines = std::move(routines_);
        routines_.clear();
        for (auto it = routines.rbegin(); it != routines.rend(); ++it) (*it)();
    }

private:
    std::vector<std::function<void()>> routines_;
};

}  // namespace vantrel
