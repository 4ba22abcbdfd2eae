// What the console asks of whatever stands under it (the terminal's screen, a pipe's key
// reader): keys one at a time, and a word after each typing pause, so the terminal's screen
// can look after the terminal between typed pairs.
#pragma once

#include <optional>

#include "vocabulary/sequences.hpp"

// Where keys come from. next() gives one byte, or nothing once the input has ended.
class KeySource {
public:
    virtual ~KeySource() = default;
    virtual std::optional<Byte> next() = 0;
};

// Told after each pause of the typing.
class PauseHook {
public:
    virtual ~PauseHook() = default;
    virtual void after_pause() = 0;
};
