/*
 * Collects the speed ratios of a benchmark run in one process-wide table and prints a verdict for
 * each at the end. Recording the same group and name again replaces the figures but keeps the
 * place in the listing, so printing follows first-recorded order. Nothing is locked, so calls must
 * come from one thread at a time.
 */
#include "bench/goals.h"

#include <map>
#include <utility>
#include <vector>

namespace bench {

namespace {

struct Goal {
    double ratio;
    double limit;
    Bound bound;
};

// Groups and names in the order they were first recorded.
struct Goals {
    std::vector<std::pair<std::string, std::vector<std::string>>> order;
    std::map<std::pair<std::string, std::string>, Goal> goals;
};

Goals& recorded() {
    // Built on first use, so it exists whenever the first goal arrives.
    static Goals goals;
    return goals;
}

}  // namespace

void recordGoal(const std::string& group, const std::string& name, double ratio, double limit,
                Bound bound) {
    Goals& all = recorded();
    const auto key = std::make_pair(group, name);
    // Only a new key joins the order; otherwise each repeated run would add another printed line.
    if (all.goals.find(key) == all.goals.end()) {
        auto entry = all.order.begin();
        while (entry != all.order.end() && entry->first != group) ++entry;
        // Inserting can move the vector's storage, so entry takes the returned iterator.
        if (entry == all.order.end()) entry = all.order.insert(entry, {group, {}});
        entry->second.push_back(name);
    }
    all.goals[key] = {ratio, limit, bound};
}

void printGoals(std::FILE* out) {
    const Goals& all = recorded();
    if (all.order.empty()) return;
    int met = 0;
    int missed = 0;
    std::fprintf(out, "\nGoals (ratios measured in this run)\n");
    for (const auto& [group, names] : all.order) {
        std::fprintf(out, "%s\n", group.c_str());
        for (const std::string& name : names) {
            // Every listed name got its goal in the same recordGoal call, so at() finds it.
            const Goal& goal = all.goals.at({group, name});
            const bool ok =
                goal.bound == Bound::atMost ? goal.ratio <= goal.limit : goal.ratio >= goal.limit;
            (ok ? met : missed) += 1;
            std::fprintf(out, "  %-44s %8.2fx   goal %s %5.2fx   %s\n", name.c_str(), goal.ratio,
                         goal.bound == Bound::atMost ? "<=" : ">=", goal.limit,
                         ok ? "met" : "MISSED");
        }
    }
    std::fprintf(out, "%d met, %d missed\n", met, missed);
}

}  // namespace bench
