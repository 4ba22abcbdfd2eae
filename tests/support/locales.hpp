// The Japanese and Latin-1 locales the tests run the program in, made by the build with
// localedef (tests/make_locales.cmake) into SHINDAN_TEST_LOCALES, for LOCPATH.
#pragma once

#include <filesystem>

namespace support {

// The directory holding ja_JP.UTF-8, ja_JP.SJIS, ja_JP.eucJP and en_US.ISO-8859-1; empty
// where localedef could not make them.
inline const std::filesystem::path& locales() {
    static const std::filesystem::path dir = SHINDAN_TEST_LOCALES;
    static const bool made = [] {
        for (const char* name : {"ja_JP.UTF-8", "ja_JP.SJIS", "ja_JP.eucJP", "en_US.ISO-8859-1"})
            if (!std::filesystem::exists(dir / name)) return false;
        return true;
    }();
    static const std::filesystem::path none;
    return made ? dir : none;
}

}  // namespace support
