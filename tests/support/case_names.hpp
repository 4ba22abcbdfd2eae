// Names for the rows of parameterised tests: every case struct with a `name` member prints
// as that name in failure messages and gives it as the test's name. In a test file:
//
//     using support::PrintTo;   // inside the file's namespace, so that GoogleTest finds it
//     INSTANTIATE_TEST_SUITE_P(Prefix, Suite, testing::ValuesIn(cases), support::case_name);
#pragma once

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace support {

template <class Case>
concept NamedCase = requires(const Case& c) {
    { c.name } -> std::convertible_to<std::string_view>;
};

template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
    *os << std::string_view(c.name);
}

inline constexpr auto case_name = []<NamedCase Case>(const testing::TestParamInfo<Case>& info) {
    return std::string(std::string_view(info.param.name));
};

}  // namespace support
