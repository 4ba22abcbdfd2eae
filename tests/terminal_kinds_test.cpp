// The real program on a pseudo-terminal in each kind of locale and terminal a user may
// have: Shift-JIS and EUC-JP locales (made with localedef for the test) get their own
// bytes, from the probe's corner to the closing prompt; a locale whose character set has
// no Japanese, and TERM=dumb, get one line and status 1 with nothing drawn and the modes
// untouched, in Japanese under a Japanese locale; NO_COLOR drops every colour; --help
// answers in the locale's language.
#include <gtest/gtest.h>

#include <iconv.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/case_names.hpp"
#include "support/fd.hpp"
#include "support/locales.hpp"
#include "support/process_child.hpp"
#include "support/pty_job.hpp"
#include "support/screen_ends.hpp"

namespace {

using pty_job::Job;
using pty_job::Options;
using support::PrintTo;
using namespace std::string_literals;

const std::string binary = SHINDAN_BINARY;

using support::locales;

std::string from(std::string_view bytes, const char* charset) {
    iconv_t cd = iconv_open("UTF-8", charset);
    std::string in(bytes), out(in.size() * 3 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    while (il > 0 && iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
        ++ip;  // the control sequences' bytes are ASCII; skip what is not text at all
        --il;
    }
    iconv_close(cd);
    out.resize(out.size() - ol);
    return out;
}

// To the locale's character set, from UTF-8.
std::string to(std::string_view text, const char* charset) {
    iconv_t cd = iconv_open(charset, "UTF-8");
    std::string in(text), out(in.size() * 2 + 8, '\0');
    char* ip = in.data();
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const bool whole = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1);
    iconv_close(cd);
    out.resize(whole ? out.size() - ol : 0);
    return out;
}

using support::closing_end;
using support::confirmation_end;
using support::menu_end;
using support::question_1_end;
// The menu's title, and its heading's corner mark with a character either side (full-width
// ones, three bytes of UTF-8 each), as drawn for a mark one column wide (padded with a
// blank) and for one two columns wide.
const std::string menu_title = support::shown(support::first_step(content::main_menu_layout, StepKind::show).text);
std::string heading_mark(bool padded) {
    const std::string heading = support::shown(support::first_step(content::main_menu_layout, StepKind::type).text);
    const std::size_t mark = heading.find("♂");
    return heading.substr(mark - 3, 3) + (padded ? "♂ " : "♂") + heading.substr(mark + 3, 3);
}
const std::string padded_corner = heading_mark(true);
const std::string plain_corner = heading_mark(false);

struct Step {
    std::string shown;  // in UTF-8
    std::string key;
};

struct KindCase {
    const char* name;
    std::vector<std::string> environment;
    std::string answer;           // to the probe
    std::vector<Step> steps;      // each key typed once its text is shown; they end the run
    int status;
    std::string probe;            // the probe's first bytes ("" when none is sent)
    const char* charset;          // of what is shown
    std::vector<std::string> shown;  // in UTF-8, once converted from charset
    std::string message;          // the one line on the terminal from standard error
};

const KindCase kind_cases[] = {
    // One-column ambiguous characters: the frame's edges doubled and padded.
    {"shift_jis", {"LC_ALL=ja_JP.SJIS", "TERM=xterm"}, "\x1b[1;2R", {{menu_end, "z"}, {closing_end, "m"}}, 0,
     "\r\x81\x89\x1b[6n", "CP932",
     {menu_title, "♂ \x1b[1;2H━━━", padded_corner, "┃ ", closing_end + "m"}, ""},
    // Half-width katakana after SS2: the confirmation on the first question's page.
    {"euc_jp_locale", {"LC_ALL=ja_JP.eucJP", "TERM=xterm"}, "\x1b[1;2R",
     {{menu_end, "a"}, {question_1_end, "1"}, {confirmation_end, "x"}}, 0, "\r\xa1\xe9\x1b[6n", "EUC-JP",
     {menu_title, "♂ \x1b[1;2H━━━", padded_corner, "┃ ", confirmation_end + "x"}, ""},
    // Two-column ambiguous characters: the frame's pieces as they are.
    {"euc_jp_wide", {"LC_ALL=ja_JP.eucJP", "TERM=xterm"}, "\x1b[1;3R", {{menu_end, "z"}, {closing_end, "m"}}, 0,
     "\r\xa1\xe9\x1b[6n", "EUC-JP",
     {"♂━━━", plain_corner, closing_end + "m"}, ""},
    {"latin_1_locale", {"LC_ALL=en_US.ISO-8859-1", "TERM=xterm"}, "\x1b[1;2R", {}, 1, "", "UTF-8", {},
     "shindan: this terminal cannot show the screens: they need a UTF-8, Shift-JIS or EUC-JP locale, and this one's "
     "character set is ISO-8859-1"},
    {"dumb_terminal", {"LC_ALL=C.UTF-8", "TERM=dumb"}, "\x1b[1;2R", {}, 1, "", "UTF-8", {},
     "shindan: this terminal cannot show the screens: they need one that understands ANSI escape sequences, and "
     "TERM is \"dumb\""},
    {"dumb_japanese", {"LC_ALL=ja_JP.UTF-8", "TERM=dumb"}, "\x1b[1;2R", {}, 1, "", "UTF-8", {},
     "shindan: この端末では画面を表示できません。ANSI エスケープシーケンスを解釈する端末が必要ですが、TERM が "
     "\"dumb\" です"},
};

class TerminalKind : public testing::TestWithParam<KindCase> {};

TEST_P(TerminalKind, GetsItsOwnBytesOrOneLineAndNothingDrawn) {
    const KindCase& c = GetParam();
    if (locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    Options options;
    options.argv = {binary};
    options.environment = c.environment;
    options.environment.push_back("LOCPATH=" + locales().string());
    options.answer = {{std::chrono::milliseconds(0), c.answer}};
    Job job(options);
    ASSERT_TRUE(job.started());
    std::size_t at = 0;
    for (const Step& step : c.steps) {
        const std::string shown = to(step.shown, c.charset);
        ASSERT_FALSE(shown.empty()) << step.shown;
        const std::optional<std::size_t> found = job.wait_for(shown, at);
        ASSERT_TRUE(found) << step.shown << " before " << step.key;
        at = *found;
        ASSERT_TRUE(job.type(step.key));
    }
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status) << "the program did not end";
    ASSERT_TRUE(WIFEXITED(*status)) << *status;
    EXPECT_EQ(WEXITSTATUS(*status), c.status);
    EXPECT_EQ(job.modes(), job.modes_before());
    const std::string out = job.all_output();
    if (c.status != 0) {
        EXPECT_EQ(out, c.message + "\r\n") << "one line, nothing drawn";
        return;
    }
    EXPECT_TRUE(out.starts_with(c.probe)) << out.substr(0, 20);
    const std::string shown = from(out, c.charset);
    for (const std::string& text : c.shown) EXPECT_NE(shown.find(text), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Locales, TerminalKind, testing::ValuesIn(kind_cases), support::case_name);

// --help on a pipe in the locale's language and character set, from the catalogue: Japanese
// under a Japanese locale, English under C; every line fits an 80-column terminal.
struct HelpCase {
    const char* name;
    const char* locale;
    const char* charset;                // of the answer
    std::vector<std::string> lines;     // in UTF-8, once converted from charset
};

const HelpCase help_cases[] = {
    {"japanese_utf8", "ja_JP.UTF-8", "UTF-8",
     {"使い方: shindan [--help | --version]\n", "  Ctrl-C            いつでもプログラムを終わらせます\n",
      "\nマニュアル: man shindan (日本語のロケールでは日本語)。\n"}},
    {"japanese_shift_jis", "ja_JP.SJIS", "CP932", {"使い方: shindan [--help | --version]\n", "標準出力に書けない"}},
    {"japanese_euc_jp", "ja_JP.eucJP", "EUC-JP", {"使い方: shindan [--help | --version]\n", "標準出力に書けない"}},
    {"c", "C", "UTF-8",
     {"usage: shindan [--help | --version]\n", "  Ctrl-C                ends the program at any moment\n",
      "\nManual: man shindan (in Japanese under a Japanese locale).\n"}},
};

// The program's answer to --help under a locale made for the test.
process::Outcome help_under(const char* locale) {
    std::vector<std::string> env = process::environment_without({"LC_ALL", "LC_MESSAGES", "LC_CTYPE", "LANG", "LANGUAGE"});
    env.push_back("LC_ALL="s + locale);
    env.push_back("LOCPATH=" + locales().string());
    return process::run({binary, "--help"}, "", process::Stream::pipe(), &env);
}

class Help : public testing::TestWithParam<HelpCase> {};

TEST_P(Help, IsInTheLocalesLanguage) {
    const HelpCase& c = GetParam();
    if (locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    const process::Outcome run = help_under(c.locale);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    const std::string shown = from(run.out, c.charset);
    EXPECT_TRUE(shown.starts_with(c.lines.front())) << shown;
    for (const std::string& line : c.lines) EXPECT_NE(shown.find(line), std::string::npos) << line << "in\n" << shown;
    std::size_t from_line = 0;
    for (std::size_t end; (end = shown.find('\n', from_line)) != std::string::npos; from_line = end + 1) {
        std::size_t columns = 0;  // one for ASCII, two for each Japanese character (three UTF-8 bytes)
        for (std::size_t i = from_line; i < end; ++i)
            if ((shown[i] & 0xC0) != 0x80) columns += static_cast<unsigned char>(shown[i]) < 0x80 ? 1 : 2;
        EXPECT_LE(columns, 79u) << shown.substr(from_line, end - from_line);
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, Help, testing::ValuesIn(help_cases), support::case_name);

// --help is where many meet the program first: it says that the result is no medical
// diagnosis, and it does not offer the width variable for GNU screen, whose mismatch with
// the terminal around it no value of the variable mends (the manual says why).
struct HelpWordsCase {
    const char* name;
    const char* locale;
    std::string disclaimer;  // a sentence, whatever the lines it is broken into
};

const HelpWordsCase help_words_cases[] = {
    {"japanese_utf8", "ja_JP.UTF-8", "結果はおおまかな自己評価であり、医師の診断ではありません。"},
    {"c", "C", "The result is a rough self-assessment, not a medical diagnosis."},
};

class HelpWords : public testing::TestWithParam<HelpWordsCase> {};

TEST_P(HelpWords, SayWhatTheResultIsNotAndGiveNoScreenAdvice) {
    const HelpWordsCase& c = GetParam();
    if (locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    const process::Outcome run = help_under(c.locale);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 0);
    std::string text = run.out;
    std::replace(text.begin(), text.end(), '\n', ' ');
    EXPECT_NE(text.find(c.disclaimer), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("GNU"), std::string::npos) << run.out;
}

INSTANTIATE_TEST_SUITE_P(Locales, HelpWords, testing::ValuesIn(help_words_cases), support::case_name);

// NO_COLOR: no colour in any rendition sent, but the blinking item still blinks.
TEST(NoColour, DropsAllButTheBlink) {
    for (const bool no_colour : {false, true}) {
        Options options;
        options.argv = {binary};
        options.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", no_colour ? "NO_COLOR=1" : "NO_COLOR="};
        Job job(options);
        ASSERT_TRUE(job.started());
        ASSERT_TRUE(job.wait_for(menu_end));
        job.type("zm");
        const std::optional<int> status = job.next_status();
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        const std::string out = job.all_output();
        EXPECT_EQ(out.find("\x1b[0;3") == std::string::npos, no_colour) << "a colour sent: " << no_colour;
        EXPECT_NE(out.find(no_colour ? "\x1b[0;5m" : "\x1b[0;5;37m"), std::string::npos);
    }
}

// SHINDAN_AMBIGUOUS_WIDTH states the width: the program asks the terminal nothing and
// draws for that width whatever the terminal would have answered, whatever TERM and the
// locale would have it guess, and whatever position report comes later; a wrong value gets
// one line and status 2, with nothing drawn and the terminal untouched.
struct StatedCase {
    const char* name;
    std::vector<std::string> environment;
    std::string answer;             // the terminal's, were it asked
    std::string typed_at_menu;      // a report of the terminal's own, unasked
    std::vector<std::string> shown;    // in UTF-8
    std::vector<std::string> absent;   // in UTF-8
};


const StatedCase stated_cases[] = {
    {"one_over_answer_two", {"SHINDAN_AMBIGUOUS_WIDTH=1"}, "\x1b[1;3R", "", {padded_corner}, {plain_corner}},
    {"two_over_answer_one", {"SHINDAN_AMBIGUOUS_WIDTH=2"}, "\x1b[1;2R", "", {plain_corner}, {padded_corner}},
    {"one_beats_the_guess", {"SHINDAN_AMBIGUOUS_WIDTH=1", "TERM=mlterm", "LC_ALL=ja_JP.UTF-8"}, "", "",
     {padded_corner}, {plain_corner}},
    {"two_with_no_answer", {"SHINDAN_AMBIGUOUS_WIDTH=2"}, "", "", {plain_corner}, {padded_corner}},
    {"two_and_late_one", {"SHINDAN_AMBIGUOUS_WIDTH=2"}, "", "\x1b[1;2R", {plain_corner}, {padded_corner}},
    {"empty_is_unset", {"SHINDAN_AMBIGUOUS_WIDTH="}, "\x1b[1;3R", "", {plain_corner}, {padded_corner}},
};

class StatedWidth : public testing::TestWithParam<StatedCase> {};

TEST_P(StatedWidth, StandsForTheProbeAndTheGuess) {
    const StatedCase& c = GetParam();
    if (locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    Options options;
    options.argv = {binary};
    options.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "LOCPATH=" + locales().string()};
    for (const std::string& setting : c.environment) options.environment.push_back(setting);
    options.answer = {};
    if (!c.answer.empty()) options.answer = {{std::chrono::milliseconds(0), c.answer}};
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for(menu_end)) << job.output();
    if (!c.typed_at_menu.empty()) {
        job.type(c.typed_at_menu);
        job.read_for(std::chrono::milliseconds(200));
    }
    job.type("zm");
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << (status ? *status : -1);
    const std::string out = job.all_output();
    const bool probe_to_ask = c.environment.front() == "SHINDAN_AMBIGUOUS_WIDTH=";
    EXPECT_EQ(out.find("\x1b[6n") != std::string::npos, probe_to_ask) << "the terminal was asked, or not";
    for (const std::string& text : c.shown) EXPECT_NE(out.find(text), std::string::npos) << text;
    for (const std::string& text : c.absent) EXPECT_EQ(out.find(text), std::string::npos) << text;
    // A report typed at the menu is no key: no bell and redraw, only the closing page's bell.
    const std::size_t menu_at = out.find(menu_end);
    const std::size_t closing_at = out.find(closing_end, menu_at);
    ASSERT_NE(closing_at, std::string::npos);
    EXPECT_EQ(std::count(out.begin() + static_cast<std::ptrdiff_t>(menu_at),
                         out.begin() + static_cast<std::ptrdiff_t>(closing_at), '\a'), 1);
}

INSTANTIATE_TEST_SUITE_P(Env, StatedWidth, testing::ValuesIn(stated_cases), support::case_name);

// A terminal that leaves the probe unanswered gets the likely width once the wait for the
// answer (two seconds) is over, before that a drawing right in either width: two columns
// for mlterm and kterm in a Japanese locale, one for them elsewhere and for every other
// terminal. The menu drawn again after a wrong key shows which.
struct GuessCase {
    const char* name;
    const char* term;
    const char* locale;
    const char* charset;  // of what is shown
    bool wide;
};

const GuessCase guess_cases[] = {
    {"mlterm_ja", "mlterm", "ja_JP.UTF-8", "UTF-8", true},
    {"mlterm_256_ja", "mlterm-256color", "ja_JP.UTF-8", "UTF-8", true},
    {"kterm_ja", "kterm", "ja_JP.UTF-8", "UTF-8", true},
    {"kterm_ja_euc", "kterm", "ja_JP.eucJP", "EUC-JP", true},
    {"mlterm_c", "mlterm", "C.UTF-8", "UTF-8", false},
    {"kterm_c", "kterm", "C.UTF-8", "UTF-8", false},
    {"xterm_ja", "xterm", "ja_JP.UTF-8", "UTF-8", false},
    {"xterm_c", "xterm", "C.UTF-8", "UTF-8", false},
};

class LikelyWidth : public testing::TestWithParam<GuessCase> {};

TEST_P(LikelyWidth, FollowsTermAndTheLocale) {
    const GuessCase& c = GetParam();
    if (locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    Options options;
    options.argv = {binary};
    options.environment = {"TERM="s + c.term, "LC_ALL="s + c.locale, "LOCPATH=" + locales().string()};
    options.answer = {};
    Job job(options);
    ASSERT_TRUE(job.started());
    ASSERT_TRUE(job.wait_for("\x1b[6n")) << job.output();
    job.read_for(std::chrono::milliseconds(2100));  // past the wait for the answer
    const std::size_t first_menu = job.output().size();
    job.type("x");
    ASSERT_TRUE(job.wait_for("\x1b[H\x1b[J", first_menu)) << job.output();  // the menu again
    job.type("zm");
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << (status ? *status : -1);
    const std::string out = job.all_output();
    const std::string shown = from(out.substr(first_menu), c.charset);
    EXPECT_NE(shown.find(c.wide ? plain_corner : padded_corner), std::string::npos) << shown.substr(0, 200);
    EXPECT_EQ(shown.find(c.wide ? padded_corner : plain_corner), std::string::npos);
    const std::string before = from(out.substr(0, first_menu), c.charset);
    EXPECT_EQ(before.find(plain_corner), std::string::npos) << "drawn for two columns before the wait was over";
    EXPECT_EQ(before.find(padded_corner), std::string::npos) << "drawn for one column before the wait was over";
}

INSTANTIATE_TEST_SUITE_P(Env, LikelyWidth, testing::ValuesIn(guess_cases), support::case_name);

struct WrongWidthCase {
    const char* name;
    const char* value;
};

class WrongStatedWidth : public testing::TestWithParam<WrongWidthCase> {};

TEST_P(WrongStatedWidth, IsOneLineAndStatusTwo) {
    Options options;
    options.argv = {binary};
    options.environment = {"LC_ALL=C.UTF-8", "TERM=xterm", "SHINDAN_AMBIGUOUS_WIDTH="s + GetParam().value};
    Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status)) << "the program did not end";
    EXPECT_EQ(WEXITSTATUS(*status), 2);
    EXPECT_EQ(job.modes(), job.modes_before());
    EXPECT_EQ(job.all_output(),
              "shindan: SHINDAN_AMBIGUOUS_WIDTH must be 1 or 2 (columns), not '"s + GetParam().value + "'\r\n")
        << "one line, nothing drawn";
}

INSTANTIATE_TEST_SUITE_P(Env, WrongStatedWidth,
                         testing::Values(WrongWidthCase{"zero", "0"}, WrongWidthCase{"three", "3"},
                                         WrongWidthCase{"a_word", "wide"}, WrongWidthCase{"with_a_blank", "1 "},
                                         WrongWidthCase{"two_digits", "12"}),
                         support::case_name);

}  // namespace
