/*
 * Checks that displayAvailable() returns false whenever no display can answer. The cases are
 * DISPLAY unset, DISPLAY empty, DISPLAY naming a number with no server behind it, and
 * QT_QPA_PLATFORM set to xcb, offscreen or minimal. The fixture saves DISPLAY and QT_QPA_PLATFORM
 * before applying each case's values. It restores or unsets them afterwards, so later tests see
 * the original environment.
 */
#include "windows_api.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

namespace {

// A number far above what a test or desktop server takes.
constexpr const char* displayWithoutServer = ":250";

struct EnvironmentCase {
    const char* label;
    const char* display;   // nullptr: unset
    const char* platform;  // nullptr: unset
    friend std::ostream& operator<<(std::ostream& out, const EnvironmentCase& c) { return out << c.label; }
};

// Sets the case's variables and restores the previous ones afterwards.
class NoDisplayTest : public ::testing::TestWithParam<EnvironmentCase> {
protected:
    void SetUp() override
    {
        // Saving comes before applying; otherwise the case's own values would be what gets
        // restored.
        save("DISPLAY", savedDisplay, hadDisplay);
        save("QT_QPA_PLATFORM", savedPlatform, hadPlatform);
        apply("DISPLAY", GetParam().display);
        apply("QT_QPA_PLATFORM", GetParam().platform);
    }
    void TearDown() override
    {
        apply("DISPLAY", hadDisplay ? savedDisplay.c_str() : nullptr);
        apply("QT_QPA_PLATFORM", hadPlatform ? savedPlatform.c_str() : nullptr);
    }

private:
    static void save(const char* name, std::string& value, bool& present)
    {
        const char* current = std::getenv(name);
        // The flag keeps an unset variable apart from one set to an empty string, which the saved
        // text alone could not.
        present = current != nullptr;
        value = present ? current : "";
    }
    static void apply(const char* name, const char* value)
    {
        // A null value unsets the variable, while an empty string sets it to empty, as the
        // DisplayEmpty case needs.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    std::string savedDisplay, savedPlatform;
    bool hadDisplay = false, hadPlatform = false;
};

TEST_P(NoDisplayTest, ReportsNoDisplay)
{
    EXPECT_FALSE(displayAvailable());
}

INSTANTIATE_TEST_SUITE_P(Environments, NoDisplayTest,
    ::testing::Values(EnvironmentCase{"DisplayUnset", nullptr, nullptr},
                      EnvironmentCase{"DisplayEmpty", "", nullptr},
                      EnvironmentCase{"NoServerBehindDisplay", displayWithoutServer, nullptr},
                      EnvironmentCase{"XcbWithoutServer", displayWithoutServer, "xcb"},
                      EnvironmentCase{"Offscreen", displayWithoutServer, "offscreen"},
                      EnvironmentCase{"Minimal", nullptr, "minimal"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
