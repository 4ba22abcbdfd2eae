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

// Well-formed UTF-8 (no overlong form, no surrogate, nothing past U+10FFFF); ascii: it has
// no other byte.
bool is_utf8(std::string_view text, bool& ascii) {
    ascii = true;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        ascii = false;
        std::size_t length = 0;
        if (lead >= 0xc2 && lead <= 0xdf) length = 2;
        else if (lead >= 0xe0 && lead <= 0xef) length = 3;
        else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
        if (length == 0 || i + length > text.size()) return false;
        const auto second = static_cast<unsigned char>(text[i + 1]);
        const unsigned char low = lead == 0xe0 ? 0xa0 : lead == 0xf0 ? 0x90 : 0x80;
        const unsigned char high = lead == 0xed ? 0x9f : lead == 0xf4 ? 0x8f : 0xbf;
        if (second < low || second > high) return false;
        for (std::size_t k = 2; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        i += length;
    }
    return true;
}

// The character set a catalogue's header names ("charset=UTF-8"), empty where none.
std::string_view declared_charset(std::string_view header) {
    const std::size_t at = header.find("charset=");
    if (at == std::string_view::npos) return {};
    const std::string_view rest = header.substr(at + 8);
    return rest.substr(0, rest.find_first_of(" \t;\n"));
}

bool names_utf8(std::string_view charset) {
    std::string name;
    for (char c : charset)
        if (c != '-' && c != '_') name += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return name == "UTF8";
}

// The translations are in the character set the header names, as far as bytes can tell:
// gettext converts them from it, and text in another one comes out as mojibake. UTF-8
// text is told by its form, which text in another character set hardly ever has.
bool charset_fits(std::string_view header, const std::vector<std::string_view>& translations) {
    const std::string_view charset = declared_charset(header);
    if (charset.empty()) return true;  // nothing is converted
    const bool utf8 = names_utf8(charset);
    bool all_utf8 = true, all_ascii = true;
    for (std::string_view t : translations) {
        bool ascii = true;
        const bool well_formed = is_utf8(t, ascii);
        all_utf8 = all_utf8 && well_formed;
        all_ascii = all_ascii && ascii;
    }
    return utf8 ? all_utf8 : all_ascii || !all_utf8;
}

// The original strings of a catalogue, if it is one that gettext reads safely: a regular
// file (opened without waiting, so that a FIFO or a device in its place holds nothing
// up), its header, both string tables and the hash table within the file, every string
// ending in NUL, every hash entry naming a string, and its translations in the character
// set its header names.
std::optional<std::vector<std::string>> catalogue_originals(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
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
    std::string_view header;
    std::vector<std::string_view> translated;
    for (std::uint64_t i = 0; i < count; ++i) {
        for (std::uint64_t table : {originals, translations}) {
            const std::uint64_t length = word(file, table + 8 * i, swapped), at = word(file, table + 8 * i + 4, swapped);
            if (at + length >= size || file[at + length] != '\0') return std::nullopt;
        }
        found.emplace_back(file.data() + word(file, originals + 8 * i + 4, swapped));
        const std::string_view translation(file.data() + word(file, translations + 8 * i + 4, swapped),
                                           word(file, translations + 8 * i, swapped));
        if (found.back().empty()) header = translation;
        else translated.push_back(translation);
    }
    for (std::uint64_t i = 0; i < hash_size; ++i)
        if (word(file, hash_at + 4 * i, swapped) > count) return std::nullopt;
    if (!charset_fits(header, translated)) return std::nullopt;
    return found;
}

// The language of a locale's or catalogue's name: "ja" of "ja_JP.UTF-8@x".
std::string_view language_of(std::string_view name) { return name.substr(0, name.find_first_of("_.@")); }

// The languages gettext may take messages from: none in the C locale; else those LANGUAGE
// lists, and the locale's own.
std::vector<std::string> asked_languages() {
    std::vector<std::string> languages;
    const char* locale = std::setlocale(LC_MESSAGES, nullptr);
    if (locale == nullptr || std::strcmp(locale, "C") == 0 || std::strcmp(locale, "POSIX") == 0) return languages;
    const char* list = std::getenv("LANGUAGE");
    std::string_view rest = list != nullptr ? list : "";
    while (!rest.empty()) {
        const std::size_t colon = rest.find(':');
        const std::string_view name = language_of(rest.substr(0, colon));
        if (!name.empty()) languages.emplace_back(name);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
    if (const std::string_view own = language_of(locale); !own.empty()) languages.emplace_back(own);
    return languages;
}

// Every catalogue of the program's under dir in a language the locale asks for, each that
// gettext may choose, is a sound one: their original strings, or nothing where one is not.
// The others are not opened.
std::optional<std::vector<std::string>> sound_catalogues(const std::string& dir) {
    const std::vector<std::string> asked = asked_languages();
    if (asked.empty()) return std::vector<std::string>{};
    DIR* languages = ::opendir(dir.c_str());
    if (languages == nullptr) return std::vector<std::string>{};
    std::optional<std::vector<std::string>> originals = std::vector<std::string>{};
    while (const dirent* entry = ::readdir(languages)) {
        if (entry->d_name[0] == '.') continue;
        bool wanted = false;
        for (const std::string& language : asked) wanted = wanted || language_of(entry->d_name) == language;
        if (!wanted) continue;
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
        if (*translated == '\0') continue;  // not translated after all: the English stands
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
