// Follows a real OpenCode server's event stream with the app's own client and hub, for the real
// agents stage: prints each signal the hub takes as a JSON line and answers every permission
// request as told, through the server's reply call. Ends once a turn has finished.
// Usage: OVRAMAC_FOLLOW_TOKEN=<the server's password> opencode_events PORT allow|deny

#include "ovramac/app/AgentSignals.h"
#include "ovramac/app/OpenCodeEvents.h"

#include <QCoreApplication>
#include <QTimer>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    using namespace ovramac;
    QCoreApplication app(argc, argv);
    const char* password = std::getenv("OVRAMAC_FOLLOW_TOKEN");
    if (argc != 3 || !password) return 2;
    const bool allow = std::string(argv[2]) == "allow";
    constexpr auto launch = "0123456789abcdef0123456789abcdef";
    AgentSignals hub([](std::size_t count) { return std::vector<std::uint8_t>(count, 1); });
    hub.issue(launch, ".", SupportedAgentTool::opencode);
    OpenCodeEvents events(hub, LoopClock::real());
    const auto print = [](const nlohmann::json& line) {
        std::puts(line.dump().c_str());
        std::fflush(stdout);
    };
    QObject::connect(&events, &OpenCodeEvents::streaming, [&] { print({{"streaming", true}}); });
    QObject::connect(&events, &OpenCodeEvents::ended, [&] {
        print({{"ended", true}});
        app.exit(1);
    });
    QObject::connect(&hub, &AgentSignals::signalled, [&](const QString&, const AgentSignal& signal) {
        static constexpr std::array kinds{"finished", "asks", "waiting", "failed", "moved on", "ended"};
        print({{"kind", kinds[static_cast<std::size_t>(signal.kind)]},
               {"text", signal.text},
               {"session", signal.sessionId},
               {"answerable", signal.answerable}});
        if (signal.kind == AgentSignal::Kind::finished) app.exit(0);
    });
    QObject::connect(&hub, &AgentSignals::requestsChanged, [&] {
        for (const auto& request : hub.waiting())
            print({{"answered",
                    hub.answer(request.id, PermissionAnswer{allow}) == AgentSignals::Answered::answered}});
    });
    events.follow(launch, std::stoi(argv[1]), password);
    QTimer::singleShot(std::chrono::minutes(5), &app, [&] { app.exit(1); });
    return app.exec();
}
