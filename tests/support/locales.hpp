// The Japanese and Latin-1 locales the tests run the program in, made once with localedef
// into a directory of the tests' own, for LOCPATH.
#pragma once

#include <filesystem>
#include <tuple>

#include "support/fd.hpp"
#include "support/process_child.hpp"

namespace support {

// The directory holding ja_JP.UTF-8, ja_JP.SJIS, ja_JP.eucJP and en_US.ISO-8859-1; empty
// where localedef could not make them.
inline const std::filesystem::path& locales() {
    static TempDir dir;
    static const bool made = [] {
        bool all = true;
        for (const auto& [input, charmap, name] :
             {std::tuple{"ja_JP", "UTF-8", "ja_JP.UTF-8"}, std::tuple{"ja_JP", "SHIFT_JIS", "ja_JP.SJIS"},
              std::tuple{"ja_JP", "EUC-JP", "ja_JP.eucJP"}, std::tuple{"en_US", "ISO-8859-1", "en_US.ISO-8859-1"}}) {
            process::Child localedef({"localedef", "--no-warnings=ascii", "-i", input, "-f", charmap,
                                      (dir.path() / name).string()});
            const process::Outcome made = localedef.finish();
            all = all && made.exited && (made.status == 0 || made.status == 1);  // 1: warnings only
            all = all && std::filesystem::exists(dir.path() / name);
        }
        return all;
    }();
    static const std::filesystem::path none;
    return made ? dir.path() : none;
}

}  // namespace support
