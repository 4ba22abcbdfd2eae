// The messages of the real program and what they cost: no heap call after the first screen
// in any locale, through window-size notices (counted by a preloaded allocator); a
// catalogue gettext cannot read safely, or whose text is in another character set than it
// says, leaves every message in English, and a FIFO in its place holds nothing up; a
// translation that is empty, or whose conversions differ from its English, is not used;
// without /proc the catalogue is still found beside the program; and running out of
// memory at start is one line.
#include <iconv.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/fd.hpp"
#include "support/locales.hpp"
#include "support/process_child.hpp"
#include "support/pty_job.hpp"
#include "support/screen_ends.hpp"

namespace {

namespace fs = std::filesystem;
using pty_job::Job;
using pty_job::Options;

const std::string binary = SHINDAN_BINARY;
const fs::path built_catalogue = fs::path(binary).parent_path() / "locale/ja/LC_MESSAGES/shindan.mo";

// ---- No heap call after the first screen ----------------------------------------------------

// The heap calls the program has made so far, from the counter file it shares.
class AllocationCount {
public:
    explicit AllocationCount(const fs::path& file) {
        std::ofstream(file, std::ios::binary).write("\0\0\0\0\0\0\0\0", 8);
        const int fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) return;
        void* shared = ::mmap(nullptr, 8, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (shared != MAP_FAILED) count_ = static_cast<const std::uint64_t*>(shared);
    }
    ~AllocationCount() {
        if (count_ != nullptr) ::munmap(const_cast<std::uint64_t*>(count_), 8);
    }
    AllocationCount(const AllocationCount&) = delete;
    AllocationCount& operator=(const AllocationCount&) = delete;
    bool ready() const { return count_ != nullptr; }
    std::uint64_t now() const { return __atomic_load_n(count_, __ATOMIC_RELAXED); }

private:
    const std::uint64_t* count_ = nullptr;
};

struct LocaleCase {
    const char* name;
    const char* locale;
    const char* charset;  // the locale's, as iconv names it
    std::string notice;   // the notice's first words, in UTF-8
};
void PrintTo(const LocaleCase& c, std::ostream* os) { *os << c.name; }

class NoAllocation : public testing::TestWithParam<LocaleCase> {};

// Three times the window shrinks below 80x24 (a notice) and grows back (a repaint): the
// count stands where it stood when the first screen was complete.
TEST_P(NoAllocation, AfterTheFirstScreenThroughNotices) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator is not preloaded over";
#else
    const LocaleCase& c = GetParam();
    if (support::locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    support::TempDir dir("shindan-allocations");
    ASSERT_FALSE(dir.path().empty());
    const fs::path counter_file = dir.path() / "count";
    AllocationCount allocations(counter_file);
    ASSERT_TRUE(allocations.ready());

    Options options;
    options.argv = {binary};
    options.environment = {std::string("LC_ALL=") + c.locale, "TERM=xterm",
                           "LOCPATH=" + support::locales().string(),
                           std::string("LD_PRELOAD=") + SHINDAN_ALLOCATION_COUNTER,
                           "SHINDAN_ALLOCATION_COUNTER=" + counter_file.string()};
    Job run(options);
    ASSERT_TRUE(run.started());
    // The menu's and the closing page's last texts, and the notice, in the locale's characters.
    const std::string menu_end = support::in_charset(support::menu_end, c.charset);
    const std::string closing_end = support::in_charset(support::closing_end, c.charset);
    const std::string notice = support::in_charset(c.notice, c.charset);
    std::optional<std::size_t> at = run.wait_for(menu_end);
    ASSERT_TRUE(at) << run.output();
    const std::uint64_t first_screen = allocations.now();
    EXPECT_GT(first_screen, 0u) << "the counter counted nothing";
    for (int round = 0; round < 3; ++round) {
        const std::string size = std::to_string(40 + round) + "x" + std::to_string(10 + round);
        run.resize(40 + round, 10 + round);
        at = run.wait_for(size, *at);
        ASSERT_TRUE(at) << "no notice for " << size;
        EXPECT_NE(run.output().rfind(notice, *at), std::string::npos) << "the notice is not translated";
        run.resize(80, 24);
        at = run.wait_for(menu_end, *at);
        ASSERT_TRUE(at) << "no repaint after " << size;
    }
    ASSERT_TRUE(run.type("z"));
    ASSERT_TRUE(run.wait_for(closing_end, *at));
    EXPECT_EQ(allocations.now() - first_screen, 0u) << "heap calls after the first screen";
    ASSERT_TRUE(run.type("m"));
    const std::optional<int> status = run.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
#endif
}

INSTANTIATE_TEST_SUITE_P(
    Locales, NoAllocation,
    testing::Values(LocaleCase{"c_utf8", "C.UTF-8", "UTF-8", "The window must be"},
                    LocaleCase{"ja_utf8", "ja_JP.UTF-8", "UTF-8", "画面の表示には"},
                    LocaleCase{"ja_euc_jp", "ja_JP.eucJP", "EUC-JP", "画面の表示には"}),
    [](const testing::TestParamInfo<LocaleCase>& info) { return std::string(info.param.name); });

// ---- Catalogues that cannot be trusted -----------------------------------------------------

// A copy of the program with the catalogue given beside it, in a layout it looks in
// ("bin/shindan" and "share/locale"), run as the system's programs are.
struct Installed {
    support::TempDir dir{"shindan-messages"};
    fs::path program() const { return dir.path() / "bin/shindan"; }

    bool make(const std::function<void(const fs::path&)>& write_catalogue) {
        std::error_code error;
        fs::create_directories(dir.path() / "bin", error);
        fs::create_directories(dir.path() / "share/locale/ja/LC_MESSAGES", error);
        fs::copy_file(binary, program(), error);
        if (error) return false;
        write_catalogue(dir.path() / "share/locale/ja/LC_MESSAGES/shindan.mo");
        return true;
    }
};

process::Outcome run_japanese(const std::vector<std::string>& argv, const std::string& path_dirs = "") {
    std::vector<std::string> env = process::environment_without({"LC_ALL", "LANG", "LANGUAGE", "LC_MESSAGES", "PATH"});
    env.push_back("LC_ALL=ja_JP.UTF-8");
    env.push_back("LOCPATH=" + support::locales().string());
    env.push_back("PATH=" + (path_dirs.empty() ? std::string() : path_dirs + ":") + "/usr/bin:/bin");
    return process::run(argv, "", process::Stream::pipe(), &env);
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

const std::string english_unknown = "shindan: unknown argument '--x'\nusage: shindan [--help | --version]\n";

struct DamageCase {
    const char* name;
    std::function<void(std::string&)> damage;  // to the built catalogue's bytes
};
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// The catalogue's words are in the byte order msgfmt wrote them in, this machine's.
std::uint32_t word_at(const std::string& mo, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, mo.data() + at, sizeof value);
    return value;
}
void put_word(std::string& mo, std::size_t at, std::uint32_t value) { std::memcpy(mo.data() + at, &value, sizeof value); }
constexpr std::uint32_t far_away = 0x7ffffff0;

class Damaged : public testing::TestWithParam<DamageCase> {};

// Whatever is wrong with it, the program does not crash: every message is in English.
TEST_P(Damaged, LeavesTheMessagesInEnglish) {
    if (support::locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    const std::string catalogue = read_file(built_catalogue);
    if (catalogue.size() < 28) GTEST_SKIP() << "no catalogue was built (no msgfmt)";
    Installed installed;
    ASSERT_TRUE(installed.make([&](const fs::path& mo) {
        std::string bytes = catalogue;
        GetParam().damage(bytes);
        write_file(mo, bytes);
    }));
    const process::Outcome outcome = run_japanese({installed.program().string(), "--x"});
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, english_unknown);
}

INSTANTIATE_TEST_SUITE_P(
    Messages, Damaged,
    testing::Values(DamageCase{"cut_short", [](std::string& mo) { mo.resize(mo.size() / 2); }},
                    DamageCase{"table_past_the_end", [](std::string& mo) { put_word(mo, 12, far_away); }},
                    DamageCase{"string_past_the_end",
                               [](std::string& mo) { put_word(mo, word_at(mo, 16) + 8 + 4, far_away); }},
                    DamageCase{"hash_past_the_end", [](std::string& mo) { put_word(mo, 24, far_away); }},
                    DamageCase{"hash_past_strings",
                               [](std::string& mo) {
                                   for (std::uint32_t i = 0; i < word_at(mo, 20); ++i)
                                       if (word_at(mo, word_at(mo, 24) + 4 * i) != 0)
                                           put_word(mo, word_at(mo, 24) + 4 * i, far_away);
                               }}),
    [](const testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.name); });

// A translation is printed only where its conversions are the English one's: "%s%n" would
// print memory and write through a pointer that is not there.
TEST(Translation, OtherConversionsUnused) {
    if (support::locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    Installed installed;
    const fs::path po = installed.dir.path() / "ja.po";
    write_file(po,
               "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n"
               "msgid \"shindan: unknown argument '%s'\\n\"\nmsgstr \"shindan: 不明な引数 %s%n%s\\n\"\n\n"
               "msgid \"usage: shindan [--help | --version]\\n\"\nmsgstr \"使い方: shindan [--help | --version]\\n\"\n");
    bool made = false;
    ASSERT_TRUE(installed.make([&](const fs::path& mo) {
        const process::Outcome msgfmt = process::run({"msgfmt", "-o", mo.string(), po.string()}, "");
        made = msgfmt.exited && msgfmt.status == 0;
    }));
    if (!made) GTEST_SKIP() << "no msgfmt";
    const process::Outcome outcome = run_japanese({installed.program().string(), "--x"});
    ASSERT_TRUE(outcome.exited) << "ended by signal " << outcome.signal;
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "shindan: unknown argument '--x'\n使い方: shindan [--help | --version]\n");
}

// ---- Catalogues of another kind -------------------------------------------------------------

// A catalogue's strings, original to translation, and a catalogue of them written anew in
// gettext's format (sorted, without a hash table: gettext searches the originals then).
using Entries = std::map<std::string, std::string>;

Entries entries_of(const std::string& mo) {
    Entries entries;
    const std::uint32_t count = word_at(mo, 8), originals = word_at(mo, 12), translations = word_at(mo, 16);
    for (std::uint32_t i = 0; i < count; ++i)
        entries[mo.substr(word_at(mo, originals + 8 * i + 4), word_at(mo, originals + 8 * i))] =
            mo.substr(word_at(mo, translations + 8 * i + 4), word_at(mo, translations + 8 * i));
    return entries;
}

std::string catalogue_of(const Entries& entries) {
    const auto count = static_cast<std::uint32_t>(entries.size());
    std::string mo(28 + 16 * count, '\0');
    put_word(mo, 0, 0x950412de);
    put_word(mo, 8, count);
    put_word(mo, 12, 28);
    put_word(mo, 16, 28 + 8 * count);
    put_word(mo, 24, 28 + 16 * count);
    std::uint32_t i = 0;
    for (const bool translated : {false, true}) {
        i = 0;
        for (const auto& [original, translation] : entries) {
            const std::string& text = translated ? translation : original;
            put_word(mo, (translated ? 28 + 8 * count : 28) + 8 * i, static_cast<std::uint32_t>(text.size()));
            put_word(mo, (translated ? 28 + 8 * count : 28) + 8 * i + 4, static_cast<std::uint32_t>(mo.size()));
            mo += text;
            mo += '\0';
            ++i;
        }
    }
    return mo;
}

// The same text in another character set, as iconv has it.
std::string converted(const std::string& text, const char* from, const char* to) {
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string in = text, out(4 * text.size() + 16, '\0');
    char* in_at = in.data();
    char* out_at = out.data();
    std::size_t in_left = in.size(), out_left = out.size();
    const bool whole = ::iconv(cd, &in_at, &in_left, &out_at, &out_left) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    return whole ? out.substr(0, out.size() - out_left) : std::string();
}

struct Said {
    std::string unknown;  // standard error after an unknown argument
    std::string help;     // standard output of --help
};
Said said(const fs::path& program, const std::string& locale) {
    std::vector<std::string> env = process::environment_without({"LC_ALL", "LANG", "LANGUAGE", "LC_MESSAGES"});
    env.push_back("LC_ALL=" + locale);
    env.push_back("LOCPATH=" + support::locales().string());
    const process::Outcome unknown = process::run({program.string(), "--x"}, "", process::Stream::pipe(), &env);
    const process::Outcome help = process::run({program.string(), "--help"}, "", process::Stream::pipe(), &env);
    EXPECT_FALSE(unknown.timed_out || help.timed_out) << "the program hung at start";
    return {unknown.err, help.out};
}

struct KindCase {
    const char* name;
    std::function<void(Entries&)> change;  // to the built catalogue's strings
    // What the program says then in a Japanese locale, from what it says with the catalogue
    // as built (japanese) and in the C locale (english).
    std::function<Said(const Said& japanese, const Said& english)> expected;
};
void PrintTo(const KindCase& c, std::ostream* os) { *os << c.name; }

std::string& header(Entries& entries) { return entries[""]; }
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n') + 1); }

class Catalogue : public testing::TestWithParam<KindCase> {};

TEST_P(Catalogue, SpeaksAsItsTextAllows) {
    if (support::locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    const std::string catalogue = read_file(built_catalogue);
    if (catalogue.size() < 28) GTEST_SKIP() << "no catalogue was built (no msgfmt)";
    Installed built, changed;
    ASSERT_TRUE(built.make([&](const fs::path& mo) { write_file(mo, catalogue); }));
    Entries entries = entries_of(catalogue);
    ASSERT_NE(header(entries).find("charset=UTF-8"), std::string::npos) << header(entries);
    GetParam().change(entries);
    ASSERT_TRUE(changed.make([&](const fs::path& mo) { write_file(mo, catalogue_of(entries)); }));
    const Said japanese = said(built.program(), "ja_JP.UTF-8");
    const Said english = said(built.program(), "C");
    ASSERT_NE(japanese.unknown, english.unknown) << "the catalogue as built is not used";
    const Said now = said(changed.program(), "ja_JP.UTF-8");
    const Said expected = GetParam().expected(japanese, english);
    EXPECT_EQ(now.unknown, expected.unknown);
    EXPECT_EQ(now.help, expected.help);
}

void charset(Entries& entries, const char* name) {
    std::string& h = header(entries);
    h.replace(h.find("charset=UTF-8"), 13, std::string("charset=") + name);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, Catalogue,
    testing::Values(
        // An empty translation is none: the English stands, message by message.
        KindCase{"all_empty",
                 [](Entries& e) {
                     for (auto& [original, translation] : e)
                         if (!original.empty()) translation.clear();
                 },
                 [](const Said&, const Said& english) { return english; }},
        KindCase{"usage_empty",
                 [](Entries& e) { e["usage: shindan [--help | --version]\n"].clear(); },
                 [](const Said& japanese, const Said& english) {
                     return Said{first_line(japanese.unknown) + english.unknown.substr(first_line(english.unknown).size()),
                                 japanese.help};
                 }},
        // UTF-8 text under another character set's name would be converted into mojibake.
        KindCase{"latin_1_over_utf8", [](Entries& e) { charset(e, "ISO-8859-1"); },
                 [](const Said&, const Said& english) { return english; }},
        // Text and header in EUC-JP agree: converted to the locale's UTF-8, as it should be.
        KindCase{"euc_jp_throughout",
                 [](Entries& e) {
                     for (auto& [original, translation] : e)
                         if (!original.empty()) translation = converted(translation, "UTF-8", "EUC-JP");
                     charset(e, "EUC-JP");
                 },
                 [](const Said& japanese, const Said&) { return japanese; }},
        // And UTF-8's name over EUC-JP text: that text is no UTF-8.
        KindCase{"utf8_over_euc_jp",
                 [](Entries& e) {
                     for (auto& [original, translation] : e)
                         if (!original.empty()) translation = converted(translation, "UTF-8", "EUC-JP");
                 },
                 [](const Said&, const Said& english) { return english; }}),
    [](const testing::TestParamInfo<KindCase>& info) { return std::string(info.param.name); });

// A FIFO where a catalogue would be (no writer ever comes): nothing waits for it. In the C
// locale no catalogue is looked at; in a Japanese one, that catalogue is left out; in
// another language's place it is not the locale's, so not opened.
TEST(Fifo, HoldsNothingUp) {
    if (support::locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    const std::string catalogue = read_file(built_catalogue);
    if (catalogue.size() < 28) GTEST_SKIP() << "no catalogue was built (no msgfmt)";
    Installed built, in_place, elsewhere;
    ASSERT_TRUE(built.make([&](const fs::path& mo) { write_file(mo, catalogue); }));
    ASSERT_TRUE(in_place.make([](const fs::path& mo) { ASSERT_EQ(::mkfifo(mo.c_str(), 0600), 0); }));
    ASSERT_TRUE(elsewhere.make([&](const fs::path& mo) {
        write_file(mo, catalogue);
        const fs::path french = mo.parent_path().parent_path().parent_path() / "fr/LC_MESSAGES";
        fs::create_directories(french);
        ASSERT_EQ(::mkfifo((french / "shindan.mo").c_str(), 0600), 0);
    }));
    const Said japanese = said(built.program(), "ja_JP.UTF-8");
    const Said english = said(built.program(), "C");
    for (const Installed* fifo : {&in_place, &elsewhere}) {
        const Said c_locale = said(fifo->program(), "C");
        EXPECT_EQ(c_locale.unknown, english.unknown);
        EXPECT_EQ(c_locale.help, english.help);
        std::vector<std::string> env = process::environment_without({"LC_ALL", "LANG", "LANGUAGE", "LC_MESSAGES"});
        env.emplace_back("LC_ALL=C");
        const process::Outcome version = process::run({fifo->program().string(), "--version"}, "", process::Stream::pipe(), &env);
        EXPECT_FALSE(version.timed_out);
        EXPECT_EQ(version.status, 0);
    }
    EXPECT_EQ(said(in_place.program(), "ja_JP.UTF-8").unknown, english.unknown);
    EXPECT_EQ(said(elsewhere.program(), "ja_JP.UTF-8").unknown, japanese.unknown);
}

// A background start that cannot stop says why, in one line, with every translation empty:
// in English, not as nothing.
TEST(EmptyCatalogue, BackgroundLine) {
    if (support::locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    const std::string catalogue = read_file(built_catalogue);
    if (catalogue.size() < 28) GTEST_SKIP() << "no catalogue was built (no msgfmt)";
    Entries entries = entries_of(catalogue);
    for (auto& [original, translation] : entries)
        if (!original.empty()) translation.clear();
    Installed empty;
    ASSERT_TRUE(empty.make([&](const fs::path& mo) { write_file(mo, catalogue_of(entries)); }));
    Options options;
    options.argv = {empty.program().string()};
    options.environment = {"LC_ALL=ja_JP.UTF-8", "TERM=xterm", "LOCPATH=" + support::locales().string()};
    options.background = true;
    options.ignored = {SIGTTIN, SIGTTOU};
    Job job(options);
    ASSERT_TRUE(job.started());
    const std::optional<int> status = job.next_status();
    ASSERT_TRUE(status && WIFEXITED(*status)) << "did not exit";
    EXPECT_EQ(WEXITSTATUS(*status), 1);
    const std::string shown = job.all_output();
    EXPECT_NE(shown.find("foreground"), std::string::npos) << "[" << shown << "]";
}

// ---- Without /proc -----------------------------------------------------------------------------

// In a mount namespace whose /proc is empty, the catalogue beside the program is found by
// the program's own name, as typed or as found on PATH.
TEST(WithoutProc, CatalogueIsFound) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's runtime reads /proc as the program starts";
#endif
    if (support::locales().empty()) GTEST_SKIP() << "localedef could not make the test's locales";
    const std::string catalogue = read_file(built_catalogue);
    if (catalogue.empty()) GTEST_SKIP() << "no catalogue was built (no msgfmt)";
    Installed installed;
    ASSERT_TRUE(installed.make([&](const fs::path& mo) { write_file(mo, catalogue); }));
    const std::string hide_proc = "mount -t tmpfs none /proc && exec \"$@\"";
    const process::Outcome probe =
        run_japanese({"unshare", "-m", "--propagation", "private", "sh", "-c", hide_proc, "sh", "test", "!", "-e", "/proc/self"});
    if (!probe.exited || probe.status != 0) GTEST_SKIP() << "cannot hide /proc here: " << probe.err;
    const std::string japanese = "shindan: 不明な引数 '--x'\n使い方: shindan [--help | --version]\n";
    for (const std::string& name : {installed.program().string(), std::string("shindan")}) {
        const process::Outcome outcome =
            run_japanese({"unshare", "-m", "--propagation", "private", "sh", "-c", hide_proc, "sh", name, "--x"},
                         installed.program().parent_path().string());
        EXPECT_EQ(outcome.err, japanese) << name;
    }
}

// ---- Out of memory ---------------------------------------------------------------------------

// Under address-space limits from too small for the loader up to enough for a run, in
// small steps: the program either runs, or says it is out of memory in one line with
// status 1; it never dies by a signal or says anything else.
TEST(OutOfMemory, EarlyIsOneLineStatus1) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than any tight limit";
#else
    const std::vector<std::string> env = [] {
        std::vector<std::string> e = process::environment_without({"LC_ALL", "LANG", "LANGUAGE", "LC_MESSAGES"});
        e.emplace_back("LC_ALL=C");
        return e;
    }();
    int out_of_memory = 0;
    for (int kilobytes = 1024; kilobytes <= 16 * 1024; kilobytes += 4) {
        const process::Outcome outcome = process::run(
            {"/bin/sh", "-c", "ulimit -v " + std::to_string(kilobytes) + " && exec \"$0\"", binary}, "zm",
            process::Stream::pipe(), &env);
        ASSERT_TRUE(outcome.exited) << kilobytes << " KB: ended by signal " << outcome.signal << ": " << outcome.err;
        if (outcome.status == 127) continue;  // the loader itself did not fit
        if (outcome.status == 0) {
            EXPECT_EQ(outcome.err, "") << kilobytes << " KB";
            break;
        }
        EXPECT_EQ(outcome.status, 1) << kilobytes << " KB";
        EXPECT_EQ(outcome.err, "shindan: out of memory\n") << kilobytes << " KB";
        ++out_of_memory;
    }
    EXPECT_GT(out_of_memory, 0) << "no limit left the program short of memory before the first screen";
#endif
}

}  // namespace
