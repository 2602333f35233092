#include "fixtures/FloodedListens.h"
#include "fixtures/HeadlessInstance.h"
#include "fixtures/ProcessStats.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

namespace ovramac {
namespace {

using namespace testing;
using Flood = FloodedListens::Flood;

class FloodedInstance : public ::testing::TestWithParam<Flood> {};

// The largest replies within the size bound, against an instance whose address space is held to
// 64 MiB above what it uses while idle: each is given up or read within that, and the instance
// stays up and listens on.
TEST_P(FloodedInstance, StaysUpWithinSixtyFourMebibytesAboveItsIdleSize) {
#ifdef OVRAMAC_SANITIZED
    GTEST_SKIP() << "a sanitized build reserves its shadow memory and quarantine beyond any such limit";
#endif
    FloodedListens server;
    HeadlessInstance instance;
    server.serve(instance.app);
    ASSERT_TRUE(instance.start()) << instance.errors();
    ASSERT_TRUE(eventually([&] { return server.listens() >= 2; }, std::chrono::seconds(60)));

    const pid_t pid = instance.pid();
    const long idle = ProcessStats::virtualKilobytes(pid);
    ASSERT_GT(idle, 0);
    const rlimit limit{static_cast<rlim_t>(idle + 64 * 1024) * 1024,
                       static_cast<rlim_t>(idle + 64 * 1024) * 1024};
    ASSERT_EQ(::prlimit(pid, RLIMIT_AS, &limit, nullptr), 0);

    const auto before = server.listens();
    server.flood = GetParam();
    EXPECT_TRUE(eventually([&] { return instance.exited() || server.listens() >= before + 3; },
                           std::chrono::seconds(120)));
    server.flood = Flood::none;
    const auto flooded = server.listens();
    EXPECT_TRUE(eventually([&] { return instance.exited() || server.listens() >= flooded + 2; },
                           std::chrono::seconds(60)));
    ASSERT_FALSE(instance.exited()) << instance.errors();
    EXPECT_EQ(instance.run({"status"}).status, 0);
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodedInstance, ::testing::Values(Flood::millionItems, Flood::endlessBody),
                         [](const auto& info) {
                             return info.param == Flood::millionItems ? "MillionItems" : "EndlessBody";
                         });

} // namespace
} // namespace ovramac
