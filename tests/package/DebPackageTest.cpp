// The .deb as a user gets it: made by cpack from this build into a temp dir, then read back with
// lintian, dpkg-deb and readelf.

#include "fixtures/TempDir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace ovramac {
namespace {

// A status of -1 means there is no exit code: the pipe never opened, or the command did not exit
// by itself.
struct Outcome {
    int status = -1;
    std::string output; // standard output and error together
};

// Runs the command through the shell, so callers must quote their paths. It blocks until the
// command closes its output and ends.
Outcome run(const std::string& command) {
    Outcome result;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    std::size_t n = 0;
    // Appends by count rather than as a C string, so zero bytes in the output do not cut it short.
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    const int status = ::pclose(pipe);
    // pclose gives a wait status, not an exit code: a command that exits with 2 yields 2, one
    // killed by a signal yields -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Single quotes keep spaces and dollar signs literal in the shell. The path itself must not
// contain a single quote.
std::string inQuotes(const std::string& path) {
    return "'" + path + "'";
}

// The lines come back without their line breaks, in the order of the text; no match gives an empty
// list.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.starts_with(prefix)) found.push_back(line);
    return found;
}

// One package for all the checks: cpack takes a while.
class DebPackage : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir = new testing::TempDir;
        // The exit status is not looked at here. What counts is whether a .deb turns up in the
        // folder, and the output is kept for the message in SetUp.
        packaging = new Outcome(run(std::string(OVRAMAC_CPACK) + " -G DEB --config " +
                                    inQuotes(OVRAMAC_CPACK_CONFIG) + " -B " + inQuotes(dir->path())));
        for (const auto& entry : std::filesystem::directory_iterator(dir->path()))
            if (entry.path().extension() == ".deb") deb = new std::string(entry.path());
        // Unpacking with -x only extracts the files, so the tests can read and run them without
        // installing the package.
        if (deb) {
            const auto unpacked = dir->path() + "/root";
            run("dpkg-deb -x " + inQuotes(*deb) + " " + inQuotes(unpacked));
            binary = new std::string(unpacked + "/usr/bin/ovramac");
        }
    }
    // Without a .deb, the pointers deb and binary are still null, which delete accepts.
    static void TearDownTestSuite() {
        delete binary;
        delete deb;
        delete packaging;
        delete dir;
    }
    // A fatal failure here keeps the test body from running, so the tests may dereference deb and
    // binary unchecked.
    void SetUp() override { ASSERT_NE(deb, nullptr) << "cpack made no .deb:\n" << packaging->output; }

    static inline testing::TempDir* dir = nullptr;
    static inline Outcome* packaging = nullptr;
    static inline std::string* deb = nullptr;
    static inline std::string* binary = nullptr;
};

TEST_F(DebPackage, LintianFindsNoErrors) {
    // A limit of 0 lets lintian print every occurrence of a tag. Only lines marked as errors
    // count; warnings pass.
    const auto lintian = run("lintian --tag-display-limit 0 " + inQuotes(*deb));
    EXPECT_TRUE(linesStartingWith(lintian.output, "E: ").empty()) << lintian.output;
}

TEST_F(DebPackage, SaysWhatItIsAndWhereItBelongs) {
    // Asked for a single field, dpkg-deb prints the bare value and a line break, without the
    // field's name.
    EXPECT_EQ(run("dpkg-deb -f " + inQuotes(*deb) + " Section").output, "utils\n");
    const auto description = run("dpkg-deb -f " + inQuotes(*deb) + " Description").output;
    // A summary line, then the extended description, each of its lines indented by one space.
    EXPECT_TRUE(description.starts_with("Start coding agents")) << description;
    // The summary has no leading space, so only lines of the extended description are counted
    // here.
    EXPECT_GE(linesStartingWith(description, " ").size(), 3U) << description;
}

// The platform plugins Qt loads for X11 and for Wayland: without the latter a Wayland session
// with no Xwayland aborts at start.
TEST_F(DebPackage, DependsOnTheX11AndWaylandPlatformPlugins) {
    const auto depends = run("dpkg-deb -f " + inQuotes(*deb) + " Depends").output;
    for (const char* plugin : {"qt6-qpa-plugins", "qt6-wayland"})
        EXPECT_NE(depends.find(plugin), std::string::npos) << depends;
}

TEST_F(DebPackage, CarriesTheManualPageChangelogAndCopyright) {
    const auto contents = run("dpkg-deb -c " + inQuotes(*deb)).output;
    for (const auto* path : {"./usr/share/man/man1/ovramac.1.gz", "./usr/share/doc/ovramac/changelog.gz",
                             "./usr/share/doc/ovramac/copyright"})
        EXPECT_NE(contents.find(path), std::string::npos) << path << " missing from\n" << contents;
    // The manual page reads without a complaint from man.
    const auto page =
        run("man --warnings -l " + inQuotes(dir->path() + "/root/usr/share/man/man1/ovramac.1.gz") +
            " 2>&1 >/dev/null");
    EXPECT_EQ(page.output, "");
}

TEST_F(DebPackage, SaysItIsUnderTheMitLicence) {
    const auto copyright =
        run("cat " + inQuotes(dir->path() + "/root/usr/share/doc/ovramac/copyright")).output;
    // Expat is Debian's name for this licence text, so the file has to carry both names.
    EXPECT_NE(copyright.find("License: Expat"), std::string::npos) << copyright;
    EXPECT_NE(copyright.find("MIT"), std::string::npos) << copyright;
    EXPECT_EQ(copyright.find("rights reserved"), std::string::npos) << copyright;
}

// Menus file an entry under each main category it names: one, so it shows once.
TEST_F(DebPackage, TheMenuEntryHasOneMainCategory) {
    const auto entry =
        run("cat " + inQuotes(dir->path() + "/root/usr/share/applications/ovramac.desktop")).output;
    const auto lines = linesStartingWith(entry, "Categories=");
    ASSERT_EQ(lines.size(), 1U) << entry;
    // Categories outside this list are ignored below, so an entry may add as many of those as it
    // likes.
    static const std::vector<std::string> main{
        "AudioVideo", "Audio",  "Video",   "Development", "Education", "Game",   "Graphics",
        "Network",    "Office", "Science", "Settings",    "System",    "Utility"};
    std::vector<std::string> named;
    // A value such as "Development;Qt;" splits into "Development" and "Qt"; the closing semicolon
    // adds no empty item. Only the first of them is a main category.
    std::istringstream in(lines.front().substr(std::string("Categories=").size()));
    for (std::string category; std::getline(in, category, ';');)
        if (std::find(main.begin(), main.end(), category) != main.end()) named.push_back(category);
    EXPECT_EQ(named, std::vector<std::string>{"Development"}) << lines.front();
}

// The package's version is the one the program says.
TEST_F(DebPackage, CarriesTheProgramsVersion) {
    // The line break stays on the value and matches the one the program prints: "1.2\n" must give
    // "ovramac 1.2\n".
    const auto version = run("dpkg-deb -f " + inQuotes(*deb) + " Version").output;
    EXPECT_EQ(run(inQuotes(*binary) + " --version").output, "ovramac " + version);
}

TEST_F(DebPackage, ShipsAStrippedHardenedBinary) {
    // The comma matters: file reports ", not stripped" for the other kind, which does not contain
    // ", stripped".
    EXPECT_NE(run("file " + inQuotes(*binary)).output.find(", stripped"), std::string::npos);
    const auto dynamic = run("readelf -dW " + inQuotes(*binary)).output;
    // With BIND_NOW the loader resolves symbols at startup, so the area named by GNU_RELRO can
    // then be made read-only as a whole.
    EXPECT_NE(dynamic.find("BIND_NOW"), std::string::npos) << "not linked with -z now";
    EXPECT_NE(run("readelf -lW " + inQuotes(*binary)).output.find("GNU_RELRO"), std::string::npos);
    // Fortified libc calls show as their checking forms.
    EXPECT_NE(run("readelf --dyn-syms -W " + inQuotes(*binary)).output.find("_chk@"), std::string::npos);
}

} // namespace
} // namespace ovramac
