/*
 * Tests how an access key is read from a file descriptor, on a terminal and from a plain file. The
 * terminal test runs the read in a second thread against one end of a pseudo-terminal, waits for
 * the prompt at the other end, types a line there, then checks that the typed text was not shown
 * and that echo is on again. The piped cases write their input to a temporary file and compare
 * what is read from it byte for byte.
 */
#include "ovramac/cli/AccessKeyInput.h"

#include "fixtures/TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;

// Both ends of a pseudo-terminal of the test's own: the program's side reads the key, the
// test's side types it and sees what the terminal shows.
class Pty {
public:
    Pty() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        // Giving up here leaves m_slave at -1, so ready() is false and the test is skipped; the
        // destructor still closes the master if it was opened.
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0) return;
        const char* name = ::ptsname(m_master);
        if (name) m_slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    }
    ~Pty() {
        if (m_slave >= 0) ::close(m_slave);
        if (m_master >= 0) ::close(m_master);
    }
    // A copy would close the same descriptors a second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    bool ready() const { return m_master >= 0 && m_slave >= 0; }
    int program() const { return m_slave; }
    void type(const std::string& text) const {
        ASSERT_EQ(::write(m_master, text.data(), text.size()), ssize_t(text.size()));
    }
    // What the terminal shows, read until it holds `until` or `limit` passes.
    std::string shownUntil(const std::string& until, std::chrono::milliseconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (m_shown.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd readable{m_master, POLLIN, 0};
            // Waits in slices of 100 ms, so the deadline is looked at again even while the
            // terminal stays silent.
            if (::poll(&readable, 1, 100) <= 0) continue;
            char buffer[256];
            const auto got = ::read(m_master, buffer, sizeof buffer);
            if (got > 0) m_shown.append(buffer, static_cast<std::size_t>(got));
        }
        // m_shown keeps growing over calls, so a later call also returns what an earlier one saw.
        return m_shown;
    }
    bool echoes() const {
        termios settings{};
        return ::tcgetattr(m_slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
    }

private:
    int m_master = -1;
    int m_slave = -1;
    std::string m_shown;
};

TEST(AccessKeyInputTerminal, PromptsAndReadsOneLineWithoutShowingIt) {
    Pty pty;
    if (!pty.ready()) GTEST_SKIP() << "no pseudo-terminal here";
    ASSERT_TRUE(pty.echoes());
    // The read blocks until a whole line is typed, so it needs a thread of its own.
    auto read =
        std::async(std::launch::async, [&] { return AccessKeyInput::read(pty.program(), pty.program()); });
    // Typed only once the prompt shows, which is after echo went off.
    ASSERT_NE(pty.shownUntil("Access key: ", 20s).find("Access key: "), std::string::npos);
    pty.type("k-typed secret\n");
    ASSERT_EQ(read.wait_for(20s), std::future_status::ready);
    const auto key = read.get();
    EXPECT_EQ(key.key, "k-typed secret");
    EXPECT_EQ(key.error, "");
    // This text isn't expected, so the call uses up its 200 ms and gathers any echo that comes
    // late.
    const auto shown = pty.shownUntil("never shows", 200ms);
    EXPECT_EQ(shown.find("k-typed"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    // The terminal as it was.
    EXPECT_TRUE(pty.echoes());
}

struct PipedCase {
    std::string name;
    std::string input;
    std::optional<std::string> key;
};

class AccessKeyInputPiped : public ::testing::TestWithParam<PipedCase> {};

// Not a terminal: all of it, unchanged; the same cleaning and checks as the dialog's follow.
TEST_P(AccessKeyInputPiped, ReadsAllOfItUpToABound) {
    testing::TempDir dir;
    std::ofstream(dir / "input", std::ios::binary) << GetParam().input;
    const int fd = ::open((dir / "input").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const auto read = AccessKeyInput::read(fd, -1);
    ::close(fd);
    EXPECT_EQ(read.key, GetParam().key);
    // A key and an error exclude each other: empty input gives the key "" and no error, one byte
    // past the bound gives an error and no key.
    EXPECT_EQ(read.error.empty(), read.key.has_value()) << read.error;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, AccessKeyInputPiped,
    ::testing::Values(PipedCase{"WithLineBreak", "k-1\n", "k-1\n"}, PipedCase{"Empty", "", ""},
                      PipedCase{"TwoLines", "k-1\nk-2\n", "k-1\nk-2\n"},
                      PipedCase{"AtTheBound", std::string(AccessKeyInput::maximumBytes, 'k'),
                                std::string(AccessKeyInput::maximumBytes, 'k')},
                      PipedCase{"PastTheBound", std::string(AccessKeyInput::maximumBytes + 1, 'k'),
                                std::nullopt}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace ovramac
