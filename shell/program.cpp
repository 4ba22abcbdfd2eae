#include "shell/program.hpp"

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/typing_pacer.hpp"
#include "shell/report.hpp"
#include "shell/shell.hpp"
#include "terminal/charset.hpp"
#include "terminal/key_reader.hpp"
#include "terminal/terminal_screen.hpp"
#include "vocabulary/sequences.hpp"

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

// Without an answer to the probe: terminals show ambiguous characters one column wide,
// except those known to default to two in a Japanese locale.
AmbiguousWidth likely_width(const PlatformParts& parts) {
    const std::string_view term = parts.term != nullptr ? parts.term : "";
    const bool wide_by_default = term.starts_with("mlterm") || term.starts_with("kterm");
    return parts.japanese_locale && wide_by_default ? AmbiguousWidth::wide : AmbiguousWidth::narrow;
}

// What the user says of the width ($SHINDAN_AMBIGUOUS_WIDTH): "1" or "2" columns, or
// nothing (unset or empty), when the probe and the likely width decide.
struct StatedWidth {
    bool valid = true;
    std::optional<AmbiguousWidth> width;
};
StatedWidth stated_width(const char* value) {
    if (value == nullptr || *value == '\0') return {};
    if (std::strcmp(value, "1") == 0) return {true, AmbiguousWidth::narrow};
    if (std::strcmp(value, "2") == 0) return {true, AmbiguousWidth::wide};
    return {false, std::nullopt};
}

// A value from the environment as it may be shown on a terminal: each control character as
// an escape ("\e", "\x07"), a backslash doubled, and what is no printable character of
// the locale's character set as "?", so that a line naming it cannot move the cursor,
// erase the screen or retitle the window.
std::string shown_value(std::string_view value) {
    std::string shown;
    std::mbstate_t state{};
    for (std::size_t i = 0; i < value.size();) {
        const auto byte = static_cast<unsigned char>(value[i]);
        if (byte >= 0x80) {
            wchar_t character = 0;
            const std::size_t n = std::mbrtowc(&character, value.data() + i, value.size() - i, &state);
            const bool whole = n > 0 && n <= value.size() - i;
            if (whole && std::iswprint(static_cast<std::wint_t>(character))) shown.append(value.substr(i, n));
            else shown += '?';
            if (!whole) state = {};
            i += whole ? n : 1;
            continue;
        }
        if (byte == seq::ESC) {
            shown += "\\e";
        } else if (seq::is_c0_or_del(byte)) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            if (byte == '\\') shown += '\\';
            shown += static_cast<char>(byte);
        }
        ++i;
    }
    return shown;
}

// A terminal's run: the probe, the screen that looks after the terminal, the screens.
// A width the user states stands in for the probe, whose answer (from a multiplexer that
// counts otherwise than the terminal behind it) would be believed before it.
RunOutcome run_on_terminal(const PlatformParts& parts, Charset charset, bool keyboard, std::optional<AmbiguousWidth> stated) {
    const bool same_terminal = keyboard && parts.terminal.same_terminal();
    RenderOptions options;
    options.colour = parts.no_color == nullptr || *parts.no_color == '\0';
    TerminalScreen screen(parts.terminal, parts.input, parts.output, parts.sleeper, parts.messages,
                          charset, stated.value_or(likely_width(parts)), options,
                          keyboard);
    if (same_terminal && !stated) screen.probe_width();

    TypingPacer typing(parts.sleeper, typing_pause_per_pair, &screen);
    Console console(screen, screen, typing, same_terminal);
    RunOutcome outcome{Ending::program_ended};
    try {
        outcome = run_session(console);
    } catch (const platform::InputFailed&) {
        screen.say_farewell();
        throw;
    }
    if (outcome.ending != Ending::output_failed) screen.say_farewell();
    return outcome;
}

// A pipe's or a file's run: the canonical byte stream, no typing delay.
RunOutcome run_unwatched(const PlatformParts& parts, bool keyboard) {
    KeyReader keys(parts.input);
    NoPause unwatched;
    Console console(parts.output, keys, unwatched, keyboard && parts.terminal.same_terminal());
    return run_session(console);
}

}  // namespace

ProgramExit run_program(const PlatformParts& parts) {
    const StatedWidth stated = stated_width(parts.ambiguous_width);
    if (!stated.valid) {
        report(parts.messages, "shindan: SHINDAN_AMBIGUOUS_WIDTH must be 1 or 2 (columns), not '%s'\n",
               shown_value(parts.ambiguous_width).c_str());
        return {2};
    }
    const bool keyboard = parts.terminal.input_is_terminal();
    const bool watched = parts.terminal.output_is_terminal();

    const std::optional<Charset> charset = watched ? parts.terminal.charset() : std::nullopt;
    if (watched) {
        if (parts.term != nullptr && std::strcmp(parts.term, "dumb") == 0) {
            report(parts.messages, "shindan: this terminal cannot show the screens: they need one that understands "
                                   "ANSI escape sequences, and TERM is \"dumb\"\n");
            return {1};
        }
        if (!charset) {
            report(parts.messages,
                   "shindan: this terminal cannot show the screens: they need a UTF-8, Shift-JIS or EUC-JP "
                   "locale, and this one's character set is %s\n",
                   parts.terminal.codeset().c_str());
            return {1};
        }
        const std::optional<platform::WindowSize> size = parts.terminal.window_size();
        if (!large_enough(size)) {
            report(parts.messages, "shindan: the terminal must be at least %dx%d (columns x rows); it is %dx%d\n",
                   Renderer::columns, Renderer::rows, size->columns, size->rows);
            return {1};
        }
    }

    RunOutcome outcome{Ending::program_ended};
    try {
        KeyboardHeld held(parts.terminal);
        outcome = watched ? run_on_terminal(parts, *charset, keyboard, stated.width) : run_unwatched(parts, keyboard);
    } catch (const OutputFailed& failure) {
        outcome = {Ending::output_failed, failure.error, failure.reader_gone};
    } catch (const platform::InputFailed& failure) {
        report(parts.messages, "shindan: cannot read standard input: %s\n", std::strerror(failure.error));
        return {1};
    } catch (const std::exception& error) {
        report(parts.messages, "shindan: internal error: %s\n", error.what());
        return {1};
    } catch (...) {
        report(parts.messages, "shindan: internal error: %s\n", "unknown exception");
        return {1};
    }
    // A terminal that went away ends the run as at a key wait, quietly.
    if (outcome.ending == Ending::output_failed && parts.terminal.hung_up()) return {0};
    if (outcome.ending == Ending::output_failed && outcome.reader_gone) return {0, true};
    if (outcome.ending == Ending::output_failed) {
        report(parts.messages, "shindan: cannot write to standard output: %s\n", std::strerror(outcome.error));
        return {1};
    }
    return {0};
}
