#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "host/validator.h"

namespace host::validator {

// Delta debugging over a list of steps: removes ever smaller runs of steps while the same kind
// of fault still shows. Attempts are capped by count and by the cost the caller gives them.
template <class Case>
class Shrinker {
public:
    using Attempt = std::function<std::optional<Fault>(const Case&)>;

    Shrinker(Attempt attempt, FaultKind kind, int32_t budget)
        : attempt_(std::move(attempt)), kind_(kind), budget_(budget) {}

    // Tries candidate; keeps its fault when it fails the same way.
    bool keeps(const Case& candidate, Fault& fault) {
        if (budget_ <= 0) return false;
        --budget_;
        std::optional<Fault> result = attempt_(candidate);
        if (!result || result->kind != kind_) return false;
        fault = *result;
        return true;
    }

    // Removes runs of steps from stepsOf(c); after each removal that keeps the fault, cutAfter
    // may shorten the case further.
    template <class StepsOf, class CutAfter>
    void removeSteps(Case& c, Fault& fault, StepsOf stepsOf, CutAfter cutAfter) {
        for (size_t chunk = std::max<size_t>(stepsOf(c).size() / 2, 1); chunk >= 1; chunk /= 2) {
            for (size_t start = 0; start < stepsOf(c).size() && budget_ > 0;) {
                Case candidate = c;
                auto& steps = stepsOf(candidate);
                const size_t end = std::min(start + chunk, steps.size());
                steps.erase(steps.begin() + static_cast<std::ptrdiff_t>(start),
                            steps.begin() + static_cast<std::ptrdiff_t>(end));
                if (keeps(candidate, fault)) {
                    c = std::move(candidate);
                    cutAfter(c, fault);
                } else {
                    start += chunk;
                }
            }
            if (chunk == 1) break;
        }
    }

    int32_t budget() const { return budget_; }

private:
    Attempt attempt_;
    FaultKind kind_;
    int32_t budget_;
};

}  // namespace host::validator
