/*
 * Sleeps until a running deadline that moves one period per call, or restarts when too far behind.
 */
#include "console/typing_pacer.hpp"

void TypingPacer::pause() {
    const auto now = sleeper_.now();
    deadline_ += per_pair_;
    if (afresh_ || deadline_ < now - catch_up_periods * per_pair_) deadline_ = now + per_pair_;
    afresh_ = false;
    sleeper_.sleep_until(deadline_);
    if (hook_ != nullptr) hook_->after_pause();
}
