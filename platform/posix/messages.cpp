#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <langinfo.h>
#include <libintl.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/posix/posix.hpp"

namespace platform::posix {

namespace {

constexpr const char* domain = "shindan";
constexpr const char* catalogue_name = "/LC_MESSAGES/shindan.mo";
// Ours is a few kilobytes; anything near this is no catalogue of ours.
constexpr off_t catalogue_limit = 1 << 20;

bool has_catalogue(const std::string& dir) {
    return ::access((dir + "/ja" + catalogue_name).c_str(), R_OK) == 0;
}

// The catalogues beside a program in dir: installed (prefix/bin and prefix/share/locale)
// or in a build tree (locale/ beside the program).
std::optional<std::string> beside(std::string dir) {
    dir.erase(dir.find_last_of('/') + 1);
    for (const char* relative : {"../share/locale", "locale"})
        if (has_catalogue(dir + relative)) return dir + relative;
    return std::nullopt;
}

// The program's own path from argv[0]: as given where it names a directory, else the
// first match on PATH, as the shell found it.
std::optional<std::string> program_path(const char* program) {
    if (program == nullptr || *program == '\0') return std::nullopt;
    std::string found;
    if (std::strchr(program, '/') != nullptr) {
        found = program;
    } else {
        const char* path = std::getenv("PATH");
        std::string_view rest = path != nullptr ? path : "";
        while (found.empty() && !rest.empty()) {
            const std::size_t colon = rest.find(':');
            std::string dir(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
            const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
            if (::access(candidate.c_str(), X_OK) == 0) found = candidate;
        }
    }
    char real[PATH_MAX];
    if (found.empty() || ::realpath(found.c_str(), real) == nullptr) return std::nullopt;
    return std::string(real);
}

// Where the catalogues are: beside the program as the system names it, beside it as
// argv[0] names it (where there is no /proc), or where the build was configured to
// install them.
std::string catalogue_dir(const char* program) {
#if defined(__linux__)
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0)
        if (auto dir = beside(std::string(self, static_cast<std::size_t>(n)))) return *dir;
#endif
    if (const auto path = program_path(program))
        if (auto dir = beside(*path)) return *dir;
    return SHINDAN_LOCALEDIR;
}

std::uint32_t word(const std::vector<char>& file, std::size_t at, bool swapped) {
    std::uint32_t w;
    std::memcpy(&w, file.data() + at, sizeof w);
    return swapped ? __builtin_bswap32(w) : w;
}

// The original strings of a catalogue, if it is one that gettext reads safely: its header,
// both string tables and the hash table within the file, every string ending in NUL, every
// hash entry naming a string.
std::optional<std::vector<std::string>> catalogue_originals(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::vector<char> file;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size >= 28 && info.st_size <= catalogue_limit) {
        file.resize(static_cast<std::size_t>(info.st_size));
        std::size_t got = 0;
        while (got < file.size()) {
            const ssize_t n = ::read(fd, file.data() + got, file.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        if (got != file.size()) file.clear();
    }
    ::close(fd);
    if (file.empty()) return std::nullopt;

    const std::uint32_t magic = word(file, 0, false);
    if (magic != 0x950412deU && magic != 0xde120495U) return std::nullopt;
    const bool swapped = magic == 0xde120495U;
    if (word(file, 4, swapped) != 0) return std::nullopt;  // later revisions carry system-dependent strings
    const std::uint64_t size = file.size(), count = word(file, 8, swapped);
    const std::uint64_t originals = word(file, 12, swapped), translations = word(file, 16, swapped);
    const std::uint64_t hash_size = word(file, 20, swapped), hash_at = word(file, 24, swapped);
    if (originals + 8 * count > size || translations + 8 * count > size || hash_at + 4 * hash_size > size)
        return std::nullopt;
    std::vector<std::string> found;
    found.reserve(count);
    for (std::uint64_t i = 0; i < count; ++i) {
        for (std::uint64_t table : {originals, translations}) {
            const std::uint64_t length = word(file, table + 8 * i, swapped), at = word(file, table + 8 * i + 4, swapped);
            if (at + length >= size || file[at + length] != '\0') return std::nullopt;
        }
        found.emplace_back(file.data() + word(file, originals + 8 * i + 4, swapped));
    }
    for (std::uint64_t i = 0; i < hash_size; ++i)
        if (word(file, hash_at + 4 * i, swapped) > count) return std::nullopt;
    return found;
}

// Every catalogue of the program's under dir, whichever language gettext may choose, is a
// sound one: their original strings, or nothing where one is not.
std::optional<std::vector<std::string>> sound_catalogues(const std::string& dir) {
    DIR* languages = ::opendir(dir.c_str());
    if (languages == nullptr) return std::vector<std::string>{};
    std::optional<std::vector<std::string>> originals = std::vector<std::string>{};
    while (const dirent* entry = ::readdir(languages)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = dir + "/" + entry->d_name + catalogue_name;
        if (::access(path.c_str(), F_OK) != 0) continue;
        const auto more = catalogue_originals(path);
        if (!more) {
            originals.reset();
            break;
        }
        originals->insert(originals->end(), more->begin(), more->end());
    }
    ::closedir(languages);
    return originals;
}

// The conversions of a printf format, in order, as written ("%d", "%s", "%-3d"); "%%" is
// none.
std::vector<std::string_view> conversions(std::string_view format) {
    std::vector<std::string_view> found;
    for (std::size_t at = format.find('%'); at != std::string_view::npos; at = format.find('%', at)) {
        if (at + 1 < format.size() && format[at + 1] == '%') {
            at += 2;
            continue;
        }
        const std::size_t end = format.find_first_of("diouxXeEfFgGaAcspnm", at + 1);
        const std::size_t stop = end == std::string_view::npos ? format.size() : end + 1;
        found.push_back(format.substr(at, stop - at));
        at = stop;
    }
    return found;
}

}  // namespace

GettextMessages::GettextMessages(const char* program) {
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    const std::string dir = catalogue_dir(program);
    const auto originals = sound_catalogues(dir);
    if (!originals || originals->empty()) return;  // English throughout
    bindtextdomain(domain, dir.c_str());
    // gettext converts to the locale's character set by itself, except to Shift-JIS,
    // which it leaves alone for not being ASCII-compatible: name it outright.
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset == "SHIFT_JIS" || codeset == "SJIS") bind_textdomain_codeset(domain, "CP932");
    translations_.reserve(originals->size());
    for (const std::string& english : *originals) {
        if (english.empty()) continue;  // the catalogue's header
        const char* translated = dgettext(domain, english.c_str());
        if (translated == english.c_str() || std::strcmp(translated, english.c_str()) == 0) continue;
        if (conversions(translated) != conversions(english)) continue;
        translations_.push_back({english, translated});
    }
}

const char* GettextMessages::translate(const char* english) const {
    for (const Translation& t : translations_)
        if (t.english == english) return t.translated.c_str();
    return english;
}

}  // namespace platform::posix
