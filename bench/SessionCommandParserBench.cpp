// How much a spoken message costs to parse, against one normalisation of the same text, and what
// reading it for the phrases about running agents first adds.
// Run: ./build/bench/SessionCommandParserBench

#include "ovramac/FollowCommandParser.h"
#include "ovramac/SessionCommandParser.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <vector>

namespace {

using ovramac::ApprovedProject;
using ovramac::FollowCommandParser;
using ovramac::SessionCommandParser;

// Capitals, spaces, hyphens, an underscore and an accented letter vary the spellings to match.
// corpus() steps through these names by 7 and by 3. Neither number shares a factor with 20, so
// each stride reaches every name before repeating; another array size can break that.
constexpr std::array<std::string_view, 20> projectNames{
    "web",          "My App",       "api-server",    "billing_service", "docs",          "mobile app",
    "Landing Page", "infra",        "data-pipeline", "ml models",       "auth",          "Design System",
    "cli",          "payments-api", "admin panel",   "search",          "Notifications", "game engine",
    "blog",         "Café Finder",
};

// The first names come from projectNames and the rest are generated, so a count of 200 gives 20 of
// those plus 180 such as "client-20 portal". With a count of 1 only "web" is approved, and phrases
// about the other names are parsed against a list that lacks them. The paths are plain text here;
// no directory is made for them.
std::vector<ApprovedProject> projects(std::size_t count) {
    std::vector<ApprovedProject> list;
    constexpr std::array<std::string_view, 6> tools{"claude",   "codex",      "gemini",
                                                    "opencode", "grok-build", "cursor"};
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = i < projectNames.size() ? std::string(projectNames[i])
                                                   : "client-" + std::to_string(i) + " portal";
        list.push_back(
            {std::to_string(i), name, "/home/me/dev/" + name, std::string(tools[i % tools.size()])});
    }
    return list;
}

// A fixed mix of what reaches the app: launch commands in many shapes, the auto-launch form,
// and ordinary speech that is no command at all.
std::vector<std::string> corpus() {
    // The verbs, tools and tails are crossed in full, 8 x 8 x 8 = 512 launch texts, so one more
    // entry in an array adds 64 texts and shifts the share of launches in the average.
    constexpr std::array<std::string_view, 8> verbs{"start",    "Launch", "open",         "spin up",
                                                    "kick off", "run",    "please start", "new session"};
    constexpr std::array<std::string_view, 8> tools{"claude",     "Codex",     "gemini", "claude code",
                                                    "grok build", "open code", "cursor", "agy"};
    constexpr std::array<std::string_view, 8> tails{
        " and ask it to fix the failing tests",
        " and get it to translate the Größe label",
        " and tell it to   look at issue 42  ",
        " and have it update the README",
        "",
        " to refactor the login flow",
        " and just tidy up the imports",
        " and tell it to bump the version to 2.0",
    };
    constexpr std::array<std::string_view, 10> speech{
        "what's the weather like tomorrow",  "remind me to call mum at five",
        "I think the build is broken again", "thanks, that's all for now",
        "how many tests are failing",        "Straße und Größe sind schwierige Wörter",
        "can you read me the last message",  "the deploy went fine, nothing to do",
        "日本語のテキストもあります",        "okay stop listening",
    };
    std::vector<std::string> texts;
    std::size_t n = 0;
    for (const auto verb : verbs)
        for (const auto tool : tools)
            for (std::size_t t = 0; t < tails.size(); ++t, ++n) {
                // n runs on across all three loops. For n = 3 the index is 21 % 20 = 1, "My App".
                const auto project = projectNames[(n * 7) % projectNames.size()];
                // Because there are eight tails, n % 4 equals t % 4, so a tail keeps to one
                // sentence shape: the empty tail (t = 4) always lands in case 0. A number of tails
                // not divisible by four would mix them.
                switch (n % 4) {
                case 0:
                    texts.push_back(std::string(verb) + " " + std::string(tool) + " in " +
                                    std::string(project) + std::string(tails[t]));
                    break;
                case 1:
                    texts.push_back(std::string(verb) + " " + std::string(project) + std::string(tails[t]));
                    break;
                case 2:
                    texts.push_back(std::string(verb) + " " + std::string(tool) + " on the " +
                                    std::string(project) + " repo" + std::string(tails[t]));
                    break;
                default:
                    // Leading blanks and a final newline give the normalisation something to trim,
                    // and "billing" is only part of the listed name "billing_service".
                    texts.push_back("  " + std::string(verb) + " " + std::string(tool) +
                                    " in the billing repo" + std::string(tails[t]) + "\n");
                    break;
                }
            }
    // Questions and lines for running agents.
    for (std::size_t i = 0; i < 100; ++i) {
        // The index has the parity of i, so a name gets the same pair of phrases on each of its
        // five turns. For i = 1 it is index 3, "billing_service", with the "what is claude doing"
        // and "tell codex" forms.
        const auto project = std::string(projectNames[(i * 3) % projectNames.size()]);
        texts.push_back(i % 2 ? "what is claude doing in " + project + "?" : "how is " + project + " going");
        texts.push_back(i % 2 ? "tell codex in " + project + " yes, go ahead with \"$(make test)\"; then C-c"
                              : "stop gemini in " + project);
    }
    for (std::size_t i = 0; i < 200; ++i)
        texts.push_back("[AUTO_LAUNCH] the " + std::string(projectNames[i % projectNames.size()]) +
                        " page crashes when I press save");
    // Ordinary speech, each with a different ending so no two texts are the same.
    for (std::size_t i = 0; i < 450; ++i)
        texts.push_back(std::string(speech[i % speech.size()]) + (i % 3 == 0 ? "" : " " + std::to_string(i)));
    // The total is 512 launches, 200 lines about running agents, 200 auto-launch lines and 450
    // lines of speech, 1362 texts.
    return texts;
}

// Built on the first call and kept until the program ends, so the references taken by the
// benchmarks stay valid and all of them read the same texts in the same order.
const std::vector<std::string>& texts() {
    static const auto all = corpus();
    return all;
}

// The baseline for the two parsers below. One iteration handles one text, so the reported time is
// an average over the mix, not the cost of a particular phrase.
void normalizeSpokenText(benchmark::State& state) {
    const auto& all = texts();
    std::size_t i = 0;
    for (auto _ : state) {
        // Without DoNotOptimize the compiler could drop a call whose result nobody reads.
        benchmark::DoNotOptimize(SessionCommandParser::normalizeSpokenText(all[i]));
        i = (i + 1) % all.size();
    }
    state.counters["texts"] = static_cast<double>(all.size());
}

void parse(benchmark::State& state) {
    const auto& all = texts();
    // The list is made before the timed loop, so building it does not count; only its length,
    // taken from the registered argument, affects the figure.
    const auto approved = projects(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SessionCommandParser::parse(all[i], approved));
        i = (i + 1) % all.size();
    }
    state.counters["texts"] = static_cast<double>(all.size());
}

// What every message costs before launch parsing: reading it for a phrase about a running agent.
void parseFollow(benchmark::State& state) {
    // Fetching the texts here keeps their first construction out of the timing, whichever
    // benchmark runs first.
    const auto& all = texts();
    const auto approved = projects(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FollowCommandParser::parse(all[i], approved));
        i = (i + 1) % all.size();
    }
    state.counters["texts"] = static_cast<double>(all.size());
}

} // namespace

BENCHMARK(normalizeSpokenText);
// The sizes show how the cost grows with the approved list. ArgName puts the label in the printed
// name, as in "parse/projects:20", and parseFollow uses the same sizes so that the rows can be
// compared.
BENCHMARK(parse)->ArgName("projects")->Arg(1)->Arg(20)->Arg(200);
BENCHMARK(parseFollow)->ArgName("projects")->Arg(1)->Arg(20)->Arg(200);

BENCHMARK_MAIN();
