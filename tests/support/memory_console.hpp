// An in-memory console for running screens in-process: every write is recorded as it was
// handed over, keys come from a script, and each typing pause notes how far output had got.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.hpp"
#include "console/typing_pacer.hpp"
#include "diagnosis/answer_store.hpp"
#include "shell/shell.hpp"

inline std::span<const std::uint8_t> as_bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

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

// Counts the writes handed to it and fails the one numbered fail_at (counting from 0) with
// error; every write after that is kept in after_failure. Given the keys, it notes how
// many had been read when the write failed.
class FailingOutput final : public ByteOutput {
public:
    FailingOutput(std::size_t fail_at, int error, const ScriptedKeys* keys = nullptr)
        : fail_at_(fail_at), error_(error), keys_(keys) {}

    void write(std::span<const std::uint8_t> chunk) override {
        if (failed_) {
            after_failure.emplace_back(chunk.begin(), chunk.end());
            return;
        }
        if (writes++ == fail_at_) {
            failed_ = true;
            if (keys_ != nullptr) keys_at_failure = keys_->taken;
            throw OutputFailed{error_, error_ == EPIPE};  // as the platform tells a closed pipe
        }
    }

    std::size_t writes = 0;  // up to and including the failed one
    std::vector<std::string> after_failure;
    std::size_t keys_at_failure = 0;

private:
    std::size_t fail_at_;
    int error_;
    const ScriptedKeys* keys_;
    bool failed_ = false;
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

// A whole run from the main menu (or another first screen) on scripted keys, in-process.
struct MemoryRun {
    MemoryConsole rig;
    AnswerStore answers;
    Session session;
    RunOutcome outcome{};

    explicit MemoryRun(std::string_view script, bool echo = false)
        : rig(script, echo), session{rig.console, answers} {}

    MemoryRun& run() {
        outcome = run_session(session);
        return *this;
    }
    MemoryRun& run(Next first) {
        outcome = run_session(session, first);
        return *this;
    }
    const std::string& bytes() const { return rig.out.bytes; }
    std::size_t pauses() const { return rig.pacer.output_size_at_pause.size(); }
};
