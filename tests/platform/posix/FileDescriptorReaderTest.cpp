#include "ovramac/platform/posix/FileDescriptorReader.h"

#include "fixtures/ProcessTable.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pthread.h>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace ovramac {
namespace {

using namespace std::chrono_literals;
using End = FileDescriptorReader::End;

// A thread's scheduling state as /proc shows it: 'S' while it sleeps, as in a read of an empty pipe.
char stateOf(pid_t thread) {
    std::ifstream stat("/proc/self/task/" + std::to_string(thread) + "/stat");
    std::string line;
    std::getline(stat, line);
    const auto nameEnd = line.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= line.size() ? '?' : line[nameEnd + 2];
}

std::atomic<int> signalsHandled{0};
void countSignal(int) {
    ++signalsHandled;
}

// Pipe ends closed with the test.
struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        for (const int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void closeWriteEnd() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

TEST(FileDescriptorReader, RetriesAReadThatASignalInterrupted) {
    // Without SA_RESTART the kernel does not restart the read: it fails with EINTR.
    struct sigaction action {};
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    Pipe pipe;
    std::atomic<pid_t> readerId{0};
    std::string bytes;
    End end = End::failed;
    std::thread reader([&] {
        readerId = static_cast<pid_t>(::syscall(SYS_gettid));
        end = FileDescriptorReader::readToEnd(pipe.fds[0], bytes);
    });
    // The signal must arrive while the reader sleeps in its read of the still empty pipe.
    EXPECT_TRUE(testing::eventually([&] { return readerId != 0 && stateOf(readerId) == 'S'; }, 20s));
    const int handledBefore = signalsHandled;
    ::pthread_kill(reader.native_handle(), SIGUSR1);
    // The handler runs once the interrupted read has returned; data written before that would
    // let the read end normally instead.
    EXPECT_TRUE(testing::eventually([&] { return signalsHandled != handledBefore; }, 20s));
    const std::string said = "after the signal";
    EXPECT_EQ(::write(pipe.fds[1], said.data(), said.size()), static_cast<ssize_t>(said.size()));
    pipe.closeWriteEnd();
    reader.join();
    ::sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_EQ(end, End::reached);
    EXPECT_EQ(bytes, said);
}

} // namespace
} // namespace ovramac
