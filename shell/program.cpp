#include "shell/program.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include "console/key_reader.hpp"
#include "console/renderer.hpp"
#include "console/terminal_probe.hpp"
#include "console/typing_pacer.hpp"
#include "shell/shell.hpp"

namespace {

// Gives the keyboard back on every way out of run_program, exceptions included.
class KeyboardHeld {
public:
    explicit KeyboardHeld(platform::Terminal& terminal) : terminal_(terminal) { terminal_.take_keyboard(); }
    ~KeyboardHeld() { terminal_.give_back(); }
    KeyboardHeld(const KeyboardHeld&) = delete;
    KeyboardHeld& operator=(const KeyboardHeld&) = delete;

private:
    platform::Terminal& terminal_;
};

RunOutcome run(const PlatformParts& parts, bool keyboard, bool watched) {
    KeyReader keys(parts.input);
    std::optional<Renderer> renderer;
    if (watched) {
        const TerminalCharset charset = charset_for_codeset(parts.terminal.codeset());
        AmbiguousWidth ambiguous = AmbiguousWidth::unknown;
        if (charset == TerminalCharset::utf8 && keyboard) {
            std::vector<std::uint8_t> early_keys;
            ambiguous = probe_ambiguous_width(parts.input, parts.output, early_keys);
            keys.put_back(early_keys);
        }
        renderer.emplace(parts.output, charset, ambiguous);
    }
    TypingPacer typing(parts.sleeper, typing_pause_per_pair);
    NoPause unwatched;
    ByteOutput& out = renderer ? static_cast<ByteOutput&>(*renderer) : parts.output;
    Console console(out, keys, watched ? static_cast<Pacer&>(typing) : unwatched, keyboard);
    return run_session(console);
}

}  // namespace

int run_program(const PlatformParts& parts) {
    const bool keyboard = parts.terminal.input_is_terminal();
    const bool watched = parts.terminal.output_is_terminal();

    if (watched) {
        const std::optional<WindowSize> size = parts.terminal.window_size();
        if (!large_enough(size)) {
            std::fprintf(stderr, "shindan: the terminal must be at least %dx%d (columns x rows); it is %dx%d\n",
                         Renderer::columns, Renderer::rows, size->columns, size->rows);
            return 1;
        }
    }

    RunOutcome outcome{Ending::program_ended};
    try {
        KeyboardHeld held(parts.terminal);
        outcome = run(parts, keyboard, watched);
    } catch (const OutputFailed& failure) {
        outcome = {Ending::output_failed, failure.error, failure.reader_gone};
    } catch (const std::exception& error) {
        std::fprintf(stderr, "shindan: internal error: %s\n", error.what());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "shindan: internal error\n");
        return 1;
    }
    if (outcome.ending == Ending::output_failed && outcome.reader_gone) return closed_pipe_status;
    if (outcome.ending == Ending::output_failed) {
        std::fprintf(stderr, "shindan: cannot write to standard output: %s\n", std::strerror(outcome.error));
        return 1;
    }
    return 0;
}
