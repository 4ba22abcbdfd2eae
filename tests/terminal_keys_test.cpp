// The real program in a tmux pane under an interactive shell, as a user meets it: each key
// that sends several bytes (Up, F1, Home, F5, Alt-x, a Japanese character) at each kind of
// prompt is one wrong key there, with no fragment of it shown and none left for the next
// key or for the shell; and a long paste at a Return confirmation ends the run without the
// shell ever running what was pasted.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/process_child.hpp"
#include "support/screen_ends.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The program without its typing pauses, which only cost time here; under AddressSanitizer,
// whose runtime must come first, with them.
#if defined(__SANITIZE_ADDRESS__)
const std::string binary = SHINDAN_BINARY;
#else
const std::string binary = "LD_PRELOAD=" SHINDAN_NO_PAUSE " " SHINDAN_BINARY;
#endif

// A tmux server of the test's own whose one pane (80x24) runs an interactive bash with
// the prompt "$ " in a fresh directory; the server and the directory go with the object.
class Pane {
public:
    static bool available() {
        process::Child probe({"tmux", "-V"});
        return probe.spawn_error() == 0 && probe.finish().status == 0;
    }

    Pane() : socket_("shindan-keys-" + std::to_string(::getpid()) + "-" + std::to_string(next_id())) {
        std::string name = (std::filesystem::temp_directory_path() / "shindan-keys-XXXXXX").string();
        if (::mkdtemp(name.data()) == nullptr) return;
        dir_ = name;
        const std::string shell = "cd '" + dir_.string() + "' && exec env -i HOME='" + dir_.string() +
                                  "' PATH=/usr/bin:/bin TERM=xterm LC_ALL=C.UTF-8 PS1='$ ' bash --norc --noprofile -i";
        started_ = tmux({"-f", "/dev/null", "new-session", "-d", "-s", "keys", "-x", "80", "-y", "24", shell});
        if (!started_) return;
        const process::Outcome tty = run({"display-message", "-p", "-t", "keys", "#{pane_tty}"});
        std::string path = tty.out.substr(0, tty.out.find('\n'));
        tty_ = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        started_ = tty_ >= 0 && wait_for("$");
    }

    ~Pane() {
        tmux({"kill-server"});
        if (tty_ >= 0) ::close(tty_);
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    Pane(const Pane&) = delete;
    Pane& operator=(const Pane&) = delete;

    bool started() const { return started_; }
    const std::filesystem::path& directory() const { return dir_; }

    // send-keys with tmux key names ("Up", "M-x", "Enter"), or literal text.
    bool keys(const std::vector<std::string>& names) {
        std::vector<std::string> args{"send-keys", "-t", "keys"};
        args.insert(args.end(), names.begin(), names.end());
        return tmux(args);
    }
    bool literal(const std::string& text) { return keys({"-l", text}); }
    // A paste: the whole text written to the terminal at once, line ends as Return.
    bool paste(const std::string& text) {
        return tmux({"set-buffer", "-b", "paste", text}) && tmux({"paste-buffer", "-d", "-b", "paste", "-t", "keys"});
    }

    std::string screen() { return run({"capture-pane", "-p", "-t", "keys"}).out; }
    std::vector<std::string> rows() {
        std::vector<std::string> lines;
        const std::string text = screen();
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(start, end - start);
            while (!line.empty() && line.back() == ' ') line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }
    // The row that contains needle, without its trailing blanks.
    std::optional<std::string> row_with(std::string_view needle) {
        for (const std::string& line : rows())
            if (line.find(needle) != std::string::npos) return line;
        return std::nullopt;
    }

    // Polls the screen until it shows needle; false once it stops changing without it (the
    // screen is then printed), or at the guard.
    bool wait_for(std::string_view needle) {
        return support::wait_for_text([this] { return screen(); }, needle);
    }

    // Waits until every key typed has been read from the terminal and the screen has
    // stopped changing (a page being typed, a redraw).
    bool settle() {
        const auto deadline = Clock::now() + process::guard_timeout;
        std::string before = screen();
        int still = 0;
        while (still < 3) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(milliseconds(100));  // polling cadence only
            int unread = 0;
            ::ioctl(tty_, FIONREAD, &unread);
            const std::string now = screen();
            still = now == before && unread == 0 ? still + 1 : 0;
            before = now;
        }
        return true;
    }

private:
    static int next_id() {
        static int id = 0;
        return ++id;
    }
    process::Outcome run(std::vector<std::string> args) {
        args.insert(args.begin(), {"tmux", "-L", socket_});
        std::vector<std::string> env = process::environment_without({"TMUX", "TMUX_PANE", "LC_ALL", "LC_CTYPE", "LANG"});
        env.emplace_back("LC_ALL=C.UTF-8");
        process::Child child(args, process::Stream::pipe(), process::Stream::pipe(), &env);
        if (child.spawn_error() != 0) return {};
        return child.finish();
    }
    bool tmux(std::vector<std::string> args) {
        const process::Outcome outcome = run(std::move(args));
        return outcome.exited && outcome.status == 0;
    }

    std::string socket_;
    std::filesystem::path dir_;
    bool started_ = false;
    int tty_ = -1;
};

// The screens' last texts as the pane shows them.
using support::age_question_end;
using support::closing_end;
using support::confirmation_end;
using support::menu_end;
using support::question_end;
using support::reference_end;
using support::work_finished_end;
using support::question_opening;
const std::string ended = "END0";

// A prompt: how to get there from the menu, what it shows while it waits, what one wrong
// key leads to (and the text that ends it there), and the key that then moves on.
struct Prompt {
    const char* name;
    std::vector<std::pair<std::string, std::string>> route;  // keys, then the text awaited
    std::string waits_with;
    std::string wrong_key_shows;  // the text of the screen a wrong key leads to
    std::string then_key;
    std::string then_shows;
};

const Prompt prompts[] = {
    {"menu", {}, menu_end, menu_end, "z", closing_end},
    {"closing", {{"z", closing_end}}, closing_end, closing_end, "m", ended},
    {"reading", {{"b", reference_end}}, reference_end, reference_end, "m", menu_end},
    {"question", {{"a", question_end}}, question_end, work_finished_end, "w", menu_end},
    {"confirm", {{"a", question_end}, {"1", confirmation_end}}, confirmation_end, ended, "", ""},
    {"finished", {{"a", question_end}, {"9", work_finished_end}}, work_finished_end, work_finished_end, "w",
     menu_end},
    {"age_group",
     {{"a", question_end}, {"0", support::shown(content::confirmation_2)}, {"\r", question_opening[2]},
      {"0", support::shown(content::confirmation_3)}, {"\r", question_opening[3]},
      {"0", support::shown(content::confirmation_4)}, {"\r", question_opening[4]},
      {"0", support::shown(content::confirmation_5)}, {"\r", question_opening[5]},
      {"0", support::shown(content::confirmation_6)}, {"\r", question_opening[6]},
      {"0", support::shown(content::confirmation_7)}, {"\r", question_opening[7]}, {"0", support::score_end},
      {"\r", age_question_end}},
     age_question_end, menu_end, "z", closing_end},
};

// The printable ASCII after text on its row: what an echoed fragment of a key would
// leave there (blanks and the frame's edge are not).
std::string echoed_after(const std::string& row, const std::string& text) {
    std::string echoed;
    for (char c : row.substr(row.find(text) + text.size()))
        if (c > ' ' && c < 0x7F) echoed += c;
    return echoed;
}

// A key of several bytes, as tmux sends it for a terminal like xterm.
struct Key {
    const char* name;
    std::vector<std::string> send;  // send-keys arguments
};

const Key keys[] = {
    {"up", {"Up"}},                 // ESC [ A
    {"f1", {"F1"}},                 // ESC O P
    {"home", {"Home"}},             // ESC [ 1 ~
    {"f5", {"F5"}},                 // ESC [ 1 5 ~
    {"alt_x", {"M-x"}},             // ESC x
    {"japanese", {"-l", "あ"}},     // three bytes of UTF-8
};

struct KeyCase {
    const Prompt* prompt;
    const Key* key;
};
void PrintTo(const KeyCase& c, std::ostream* os) { *os << c.prompt->name << " " << c.key->name; }

class MultiByteKey : public testing::TestWithParam<KeyCase> {};

TEST_P(MultiByteKey, IsOneWrongKeyWithNoFragmentShownOrLeft) {
    if (!Pane::available()) GTEST_SKIP() << "tmux is not installed";
    const Prompt& prompt = *GetParam().prompt;
    Pane pane;
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.literal("clear; " + binary + "; echo END$?"));
    ASSERT_TRUE(pane.keys({"Enter"}));
    ASSERT_TRUE(pane.wait_for(menu_end)) << pane.screen();
    for (const auto& [typed, shows] : prompt.route) {
        ASSERT_TRUE(typed == "\r" ? pane.keys({"Enter"}) : pane.literal(typed));
        ASSERT_TRUE(pane.wait_for(shows)) << "never showed " << shows << "\n" << pane.screen();
    }
    ASSERT_TRUE(pane.settle());

    ASSERT_TRUE(pane.keys(GetParam().key->send));
    ASSERT_TRUE(pane.wait_for(prompt.wrong_key_shows)) << pane.screen();
    ASSERT_TRUE(pane.settle()) << pane.screen();

    // Nothing of the key follows the text the screen waits with: no "A", "P", "~", "x".
    const std::optional<std::string> waiting = pane.row_with(prompt.wrong_key_shows);
    ASSERT_TRUE(waiting) << pane.screen();
    if (prompt.wrong_key_shows == ended) {
        // The run is over; the shell's prompt stands alone, with nothing left to read.
        EXPECT_EQ(*waiting, ended) << pane.screen();
        const std::vector<std::string> rows = pane.rows();
        const auto at = std::find(rows.begin(), rows.end(), ended);
        ASSERT_NE(at, rows.end());
        ASSERT_NE(at + 1, rows.end());
        EXPECT_EQ(*(at + 1), "$") << "the shell got part of the key\n" << pane.screen();
        const std::optional<std::string> confirmation = pane.row_with(prompt.waits_with);
        ASSERT_TRUE(confirmation);
        EXPECT_EQ(echoed_after(*confirmation, prompt.waits_with), "") << *confirmation;
        return;
    }
    EXPECT_EQ(echoed_after(*waiting, prompt.wrong_key_shows), "") << "a fragment was shown: " << *waiting;

    // The next key is read as itself, not as the rest of the one before.
    ASSERT_TRUE(pane.literal(prompt.then_key));
    ASSERT_TRUE(pane.wait_for(prompt.then_shows)) << pane.screen();
}

std::vector<KeyCase> key_cases() {
    std::vector<KeyCase> cases;
    for (const Prompt& prompt : prompts)
        for (const Key& key : keys) cases.push_back({&prompt, &key});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Keys, MultiByteKey, testing::ValuesIn(key_cases()),
                         [](const testing::TestParamInfo<KeyCase>& info) {
                             return std::string(info.param.prompt->name) + "_" + info.param.key->name;
                         });

// A paste of more than one read's worth at a Return confirmation: its first byte ends the
// run, and the shell never runs the rest ("; touch FILE").
TEST(Paste, InTmuxNeverReachesTheShell) {
    if (!Pane::available()) GTEST_SKIP() << "tmux is not installed";
    Pane pane;
    ASSERT_TRUE(pane.started());
    ASSERT_TRUE(pane.literal("clear; " + binary + "; echo END$?"));
    ASSERT_TRUE(pane.keys({"Enter"}));
    ASSERT_TRUE(pane.wait_for(menu_end));
    ASSERT_TRUE(pane.literal("a"));
    ASSERT_TRUE(pane.wait_for(question_end));
    ASSERT_TRUE(pane.literal("1"));
    ASSERT_TRUE(pane.wait_for(confirmation_end));
    ASSERT_TRUE(pane.settle());
    ASSERT_TRUE(pane.paste("x" + std::string(130, 'y') + "; touch FILE\n"));
    ASSERT_TRUE(pane.wait_for(ended)) << pane.screen();
    // Whatever the shell got, it has run by the time it answers the next command.
    ASSERT_TRUE(pane.literal("echo CHECKED"));
    ASSERT_TRUE(pane.keys({"Enter"}));
    ASSERT_TRUE(pane.wait_for("\nCHECKED")) << pane.screen();
    EXPECT_FALSE(std::filesystem::exists(pane.directory() / "FILE")) << "the shell ran the rest of the paste";
    const std::optional<std::string> command = pane.row_with("echo CHECKED");
    ASSERT_TRUE(command);
    EXPECT_EQ(*command, "$ echo CHECKED") << "the shell read part of the paste";
}

}  // namespace
