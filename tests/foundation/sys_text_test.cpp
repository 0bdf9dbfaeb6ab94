// The system texts' type: what keeps a path or a message naming a file apart from the controller
// texts (Latin-1 std::string) wherever it travels.
#include "foundation/sys_text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

namespace {

// The compiler keeps the roads apart: no controller text becomes a system text by itself, and a
// system text gives its bytes only when asked.
static_assert(!std::is_convertible_v<std::string, axion::SysText>);
static_assert(!std::is_convertible_v<const char*, axion::SysText>);
static_assert(!std::is_convertible_v<std::string_view, axion::SysText>);
static_assert(!std::is_convertible_v<std::filesystem::path, axion::SysText>);
static_assert(!std::is_convertible_v<axion::SysText, std::string>);
static_assert(!std::is_convertible_v<axion::SysText, std::filesystem::path>);
static_assert(!std::is_convertible_v<std::string, axion::SysTextError>);

// A failure's message comes back as the very bytes it was made of, a name the system encoding
// cannot read included, so the box names the file the operator chose.
TEST(SysText, AFailureGivesBackItsMessageByteForByte) {
    const axion::SysText name("/tmp/R\xC3\xA9sultats/bad\xFF.txt");
    try {
        throw axion::SysTextError(name + axion::SysText(": No space left on device"));
    } catch (const std::exception& e) {
        const auto* failure = dynamic_cast<const axion::SysTextError*>(&e);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->text().bytes(), "/tmp/R\xC3\xA9sultats/bad\xFF.txt: No space left on device");
    }
    EXPECT_EQ(axion::SysText(name.path()), name);
}

} // namespace
