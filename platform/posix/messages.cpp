#include <climits>
#include <clocale>
#include <langinfo.h>
#include <libintl.h>
#include <string>
#include <unistd.h>

#include "platform/posix/posix.hpp"

namespace platform::posix {

namespace {

constexpr const char* domain = "shindan";

// Where the catalogues are: beside an installed program (prefix/bin and
// prefix/share/locale), or in a build tree (locale/ beside the program), or where the
// build was configured to install them.
std::string catalogue_dir() {
#if defined(__linux__)
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        std::string dir(self, static_cast<std::size_t>(n));
        dir.erase(dir.find_last_of('/') + 1);
        for (const char* relative : {"../share/locale", "locale"}) {
            const std::string candidate = dir + relative;
            if (::access((candidate + "/ja/LC_MESSAGES/shindan.mo").c_str(), R_OK) == 0) return candidate;
        }
    }
#endif
    return SHINDAN_LOCALEDIR;
}

}  // namespace

GettextMessages::GettextMessages() {
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    bindtextdomain(domain, catalogue_dir().c_str());
    // gettext converts to the locale's character set by itself, except to Shift-JIS,
    // which it leaves alone for not being ASCII-compatible: name it outright.
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset == "SHIFT_JIS" || codeset == "SJIS") bind_textdomain_codeset(domain, "CP932");
}

const char* GettextMessages::translate(const char* english) const { return dgettext(domain, english); }

}  // namespace platform::posix
