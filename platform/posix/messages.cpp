#include <clocale>
#include <libintl.h>

#include "platform/posix/posix.hpp"

namespace platform::posix {

namespace {
constexpr const char* domain = "shindan";
}

GettextMessages::GettextMessages() {
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_CTYPE, "");
    bindtextdomain(domain, SHINDAN_LOCALEDIR);
}

const char* GettextMessages::translate(const char* english) const { return dgettext(domain, english); }

}  // namespace platform::posix
