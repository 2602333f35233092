#include "ovramac/app/AppSettings.h"
#include "ovramac/cli/CommandLine.h"

#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

namespace ovramac {
namespace {

std::string source(const std::string& relative) {
    std::ifstream in(std::string(OVRAMAC_SOURCE_DIR) + "/" + relative);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// As roff wants it: a hyphen in a name is "\-".
std::string roff(std::string_view text) {
    std::string escaped;
    for (const char c : text)
        escaped += c == '-' ? std::string("\\-") : std::string(1, c);
    return escaped;
}

std::string joined(std::span<const std::string_view> values, std::string_view separator) {
    std::string text;
    for (const auto value : values)
        text += (text.empty() ? "" : std::string(separator)) + std::string(value);
    return text;
}

// Every setting of the table is where a user looks for it: the usage, the manual page and the
// README's table, each with its name, values, label and default as the app has them.
TEST(SettingsDocumented, EverySettingIsInTheUsageTheManualAndTheReadme) {
    const auto usage = CommandLine::usage();
    const auto manual = source("docs/ovramac.1");
    const auto readme = source("README.md");
    ASSERT_FALSE(manual.empty());
    ASSERT_FALSE(readme.empty());
    for (const auto& row : AppSettings::table()) {
        const std::string name(row.commandLineName);
        // A setting the login item holds is where the desktop keeps it, not in the store.
        const std::string key =
            row.storedKey.empty() ? "~/.config/autostart/ovramac.desktop" : std::string(row.storedKey);
        EXPECT_NE(usage.find(name), std::string::npos) << name;
        EXPECT_NE(manual.find(roff(name)), std::string::npos) << name;
        EXPECT_NE(manual.find(roff(key)), std::string::npos) << key;

        const auto line = readme.find("| `" + key + "` |");
        ASSERT_NE(line, std::string::npos) << key;
        const auto text = readme.substr(line, readme.find('\n', line) - line);
        EXPECT_EQ(text, "| `" + key + "` | `" + name + " " + joined(row.values, "\\|") + "` | \"" +
                            std::string(row.panelLabel) + "\" | " + std::string(row.defaultValue) + " |");
    }
    for (const auto& row : AppSettings::table()) {
        if (!row.isSwitch()) {
            EXPECT_NE(manual.find(roff(joined(row.values, " | "))), std::string::npos) << row.commandLineName;
        }
    }
}

} // namespace
} // namespace ovramac
