// The last words of screens as the real program shows them in a UTF-8 locale: a test that
// waits for one knows the screen has been typed to its end.
#pragma once

#include <string>

namespace support {

inline const std::string menu_end = "慎重に入力して下さい。";
inline const std::string closing_end = "インポ診断終了, m とキーイン";
inline const std::string question_1_end = "数値を入力";
// A Return confirmation's prompt (after an answer).
inline const std::string confirmation_end = "ｷｰ入力";

}  // namespace support
