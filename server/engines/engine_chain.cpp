/*
 * Runs a request through the configured engines in order within one overall time budget. translate
 * fixes a single deadline up front and gives each engine the smaller of its own timeout and the
 * time remaining, stopping at the first result that holds lines. revision and names walk the same
 * list to describe the chain.
 */
#include "server/engines/engine_chain.h"

#include <algorithm>
#include <utility>

namespace pilo::server {

EngineChain::EngineChain(std::vector<ChainEngine> engines, std::chrono::milliseconds budget)
    : engines_(std::move(engines)), budget_(budget) {}

ChainAnswer EngineChain::translate(const EngineRequest& request) const {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + budget_;
    // Returned unchanged, with engine "none", when the chain is empty or the budget is spent
    // before the first engine runs.
    ChainAnswer answer{EngineError{EngineFailure::Unavailable, "no engine", {}}, "none", false};
    for (size_t i = 0; i < engines_.size(); ++i) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        const ChainEngine& entry = engines_[i];
        answer.engine = entry.engine->name();
        // With a 60 s budget and a first engine whose 30 s timeout runs out, the next engine gets
        // at most about 30 s, however long its own timeout is.
        answer.result = entry.engine->translate(request, std::min(entry.timeout, left));
        answer.primary = i == 0;
        // A failure overwrites the answer and moves on, so if every engine fails, the last one
        // tried is returned with its error and name.
        if (std::holds_alternative<QStringList>(answer.result)) return answer;
    }
    return answer;
}

std::string EngineChain::revision() const {
    std::string revision;
    for (const ChainEngine& entry : engines_) {
        // Parts are joined with '+' and no separator comes first, so a chain of one engine gives
        // just that engine's revision.
        if (!revision.empty()) revision += '+';
        revision += entry.engine->revision();
    }
    return revision;
}

std::vector<std::string> EngineChain::names() const {
    std::vector<std::string> names;
    for (const ChainEngine& entry : engines_) names.push_back(entry.engine->name());
    return names;
}

}  // namespace pilo::server
