#include "ovramac/cli/AccessKeyInput.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>
#include <termios.h>
#include <unistd.h>

namespace ovramac {
namespace {

constexpr std::string_view prompt = "Access key: ";

// The terminal as it was, for a signal that ends the program while echo is off.
int savedFd = -1;
struct termios savedTerminal {};

constexpr int endingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

extern "C" void restoreAndEnd(int signal) {
    if (savedFd >= 0) ::tcsetattr(savedFd, TCSANOW, &savedTerminal);
    ::signal(signal, SIG_DFL);
    ::raise(signal);
}

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const auto written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

// Up to `maximumBytes` + 1 bytes, to the end or (`oneLine`) to the first line break, which is
// left out. False when reading failed.
bool readInto(int fd, std::string& bytes, bool oneLine) {
    char buffer[256];
    while (bytes.size() <= AccessKeyInput::maximumBytes) {
        const auto got = ::read(fd, buffer, oneLine ? 1 : sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (oneLine && buffer[0] == '\n') return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

AccessKeyInput::Read finished(bool readWell, std::string bytes) {
    if (!readWell) return {std::nullopt, "cannot read the access key: " + std::string(std::strerror(errno))};
    if (bytes.size() > AccessKeyInput::maximumBytes)
        return {std::nullopt, "the access key is longer than " +
                                  std::to_string(AccessKeyInput::maximumBytes) +
                                  " bytes; no key is that long"};
    return {std::move(bytes), {}};
}

} // namespace

AccessKeyInput::Read AccessKeyInput::read(int inputFd, int promptFd) {
    std::string bytes;
    struct termios terminal {};
    if (!::isatty(inputFd) || ::tcgetattr(inputFd, &terminal) != 0) {
        const bool readWell = readInto(inputFd, bytes, false);
        return finished(readWell, std::move(bytes));
    }

    savedTerminal = terminal;
    savedFd = inputFd;
    struct sigaction restoring {};
    restoring.sa_handler = restoreAndEnd;
    sigemptyset(&restoring.sa_mask);
    struct sigaction previous[std::size(endingSignals)]{};
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
        ::sigaction(endingSignals[i], &restoring, &previous[i]);

    // The line break still shows, so that what comes next starts on a line of its own.
    terminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    terminal.c_lflag |= ECHONL;
    ::tcsetattr(inputFd, TCSAFLUSH, &terminal);
    writeAll(promptFd, prompt);
    const bool readWell = readInto(inputFd, bytes, true);
    const int readError = errno;
    ::tcsetattr(inputFd, TCSAFLUSH, &savedTerminal);
    savedFd = -1;
    for (std::size_t i = 0; i < std::size(endingSignals); ++i)
        ::sigaction(endingSignals[i], &previous[i], nullptr);
    errno = readError;
    return finished(readWell, std::move(bytes));
}

} // namespace ovramac
