#include "console/typing_pacer.hpp"

void TypingPacer::pause() {
    const auto now = platform::Clock::now();
    deadline_ += per_pair_;
    if (deadline_ < now) deadline_ = now + per_pair_;
    sleeper_.sleep_until(deadline_);
    if (hook_ != nullptr) hook_->after_pause();
}
