// The seven answer slots of the questionnaire. The menu clears them on every visit,
// question N adds its answer to slot N, and the score screen reads them.
#pragma once

#include <array>
#include <cstdint>

class AnswerStore {
public:
    static constexpr int slots = 7;

    std::int32_t get(int slot) const { return values_.at(static_cast<std::size_t>(slot - 1)); }
    void set(int slot, std::int32_t value) { values_.at(static_cast<std::size_t>(slot - 1)) = value; }
    void add(int slot, std::int32_t answer) { set(slot, get(slot) + answer); }
    void clear() { values_.fill(0); }

private:
    std::array<std::int32_t, slots> values_{};
};
