// An in-memory console for running screens in-process: every write is recorded as it was
// handed over, keys come from a script, and each typing pause notes how far output had got.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "diagnosis/answer_store.hpp"
#include "shell/shell.hpp"

struct RecordingOutput final : ByteOutput {
    std::vector<std::string> writes;  // one entry per write, as handed over
    std::string bytes;                // everything, in order

    void write(std::span<const std::uint8_t> chunk) override {
        writes.emplace_back(chunk.begin(), chunk.end());
        bytes.append(chunk.begin(), chunk.end());
    }
};

struct ScriptedKeys final : KeySource {
    std::string keys;
    std::size_t taken = 0;

    explicit ScriptedKeys(std::string_view script = {}) : keys(script) {}
    std::optional<std::uint8_t> next() override {
        if (taken == keys.size()) return std::nullopt;
        return static_cast<std::uint8_t>(keys[taken++]);
    }
};

struct RecordingPacer final : Pacer {
    const RecordingOutput* out = nullptr;
    std::vector<std::size_t> output_size_at_pause;

    void pause() override { output_size_at_pause.push_back(out->bytes.size()); }
};

// A console with recorded output, scripted keys and recorded pauses.
struct MemoryConsole {
    RecordingOutput out;
    ScriptedKeys keys;
    RecordingPacer pacer;
    Console console;

    explicit MemoryConsole(std::string_view script = {}, bool echo = false)
        : keys(script), console(out, keys, pacer, echo) {
        pacer.out = &out;
    }
};

// A whole run from the main menu on scripted keys, in-process.
struct MemoryRun {
    MemoryConsole rig;
    AnswerStore answers;
    Session session;
    RunOutcome outcome{};

    explicit MemoryRun(std::string_view script, bool echo = false)
        : rig(script, echo), session{rig.console, answers} {}

    MemoryRun& run(Next first = Next{main_menu}) {
        outcome = run_screens(session, first, shell_routes);
        return *this;
    }
    const std::string& bytes() const { return rig.out.bytes; }
};
