#include "ovramac/cli/CommandLine.h"

#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/AppVersion.h"

#include <algorithm>
#include <span>
#include <string_view>
#include <variant>

namespace ovramac {
namespace {

using Verb = AppCommand::Verb;

// "a, b or c"
std::string spelledOut(std::span<const std::string_view> words, std::string_view separator = ", ",
                       std::string_view last = " or ") {
    // The separator goes in front of a word, so the first gets none and the final one gets `last`
    // instead. The words auto, window and tmux come out as "auto, window or tmux"; on and off,
    // with no middle word, as "on or off".
    std::string text;
    for (std::size_t i = 0; i < words.size(); ++i)
        text += std::string(i == 0 ? "" : (i + 1 == words.size() ? last : separator)) + std::string(words[i]);
    return text;
}

std::vector<std::string_view> settingNames(bool switches) {
    std::vector<std::string_view> names;
    for (const auto& row : AppSettings::table())
        if (row.isSwitch() == switches) names.push_back(row.commandLineName);
    return names;
}

std::string knownTools() {
    std::string list;
    for (const auto tool : SupportedAgentTool::allCases())
        list += (list.empty() ? "" : ", ") + std::string(tool.id());
    return list;
}

std::optional<std::string> unknownTool(const std::string& id) {
    if (SupportedAgentTool::fromRawValue(id)) return std::nullopt;
    return "unknown tool '" + id + "' (known: " + knownTools() + ")";
}

// Edits from one word to the other, a swap of two neighbours counting as one.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// ": did you mean status?" for a word near one of `names`, or nothing: a slip of a key or two,
// or the start of a name.
std::string nearest(std::string_view word, std::span<const std::string_view> names) {
    const std::size_t slips = word.size() <= 4 ? 1 : 2;
    std::optional<std::string_view> best;
    std::size_t bestDistance = slips + 1;
    for (const auto name : names) {
        const auto distance = word.size() >= 3 && name.starts_with(word) ? 1 : editDistance(word, name);
        if (distance < bestDistance) {
            best = name;
            bestDistance = distance;
        }
    }
    return best ? ": did you mean " + std::string(*best) + "?" : std::string();
}

// A word taken as a name, a path or a tool must not be an option.
bool isOption(const std::string& word) {
    // A lone dash and an empty word do not count as options, so either can still stand as a name.
    return word.size() > 1 && word.front() == '-';
}

bool isHelp(std::string_view word) {
    return word == "--help" || word == "-h";
}

// One verb's words: the options it knows and its usage, said with an error in its form (an unknown
// option, a word too many or too few); a wrong value is said in one line that names the right ones.
struct Grammar {
    std::string_view topic;                                            // "status", "projects add"
    std::vector<std::string_view> flags;                               // options without a value
    std::vector<std::pair<std::string_view, std::string_view>> valued; // an option and what follows it
    std::vector<std::string> usage;                                    // its lines, without "ovramac "
    bool namesTools = false;
    // Its words are never said back: a key may be among them.
    bool secret = false;
};

std::vector<std::string> setUsage() {
    std::vector<std::string> lines{"set " + spelledOut(settingNames(true), "|", "|") + " on|off"};
    for (const auto& row : AppSettings::table())
        if (!row.isSwitch())
            lines.push_back("set " + std::string(row.commandLineName) + " " +
                            spelledOut(row.values, "|", "|"));
    return lines;
}

const std::vector<Grammar>& grammars() {
    static const std::vector<Grammar> table{
        {"status", {"--json"}, {}, {"status [--json]"}},
        {"projects list", {"--json"}, {}, {"projects list [--json]"}},
        {"projects add", {}, {{"--tool", "a tool id"}}, {"projects add PATH [--tool ID]"}, true},
        {"projects remove", {}, {}, {"projects remove NAME|ID"}},
        {"projects default", {}, {}, {"projects default NAME|ID TOOL"}, true},
        {"set", {}, {}, setUsage()},
        {"launch", {}, {{"--tool", "a tool id"}}, {"launch NAME|ID [--tool ID] [--] [PROMPT...]"}, true},
        {"connect",
         {},
         {},
         {"connect URL   (the access key on standard input, or typed at a prompt)"},
         false,
         true},
        {"quit", {}, {}, {"quit"}},
        {"agents", {"--json"}, {}, {"agents [--json]"}},
        {"attach", {}, {}, {"attach NAME|ID"}},
        {"help", {}, {}, {"help [COMMAND]   (or ovramac COMMAND --help)"}},
    };
    return table;
}

const Grammar& grammar(std::string_view topic) {
    for (const auto& each : grammars())
        if (each.topic == topic) return each;
    return grammars().front();
}

std::vector<std::string_view> verbNames() {
    std::vector<std::string_view> names;
    for (const auto& each : grammars()) {
        const auto verb = each.topic.substr(0, each.topic.find(' '));
        if (std::find(names.begin(), names.end(), verb) == names.end()) names.push_back(verb);
    }
    return names;
}

constexpr std::string_view projectActions[] = {"list", "add", "remove", "default"};

// "usage: " before the first line and as much room before the others; the tools when they are named.
std::string usageOf(const std::vector<std::string>& lines, bool namesTools) {
    std::string text;
    for (const auto& line : lines)
        text += (text.empty() ? "usage: " : "       ") + std::string("ovramac ") + line + "\n";
    if (namesTools) text += "tools: " + knownTools() + "\n";
    return text;
}

CommandLine::Parsed failure(std::string error, std::string usage = {}) {
    return {std::nullopt, std::move(error), std::move(usage)};
}

CommandLine::Parsed failure(const Grammar& grammar, std::string error) {
    return failure(std::move(error), usageOf(grammar.usage, grammar.namesTools));
}

CommandLine::Parsed parsed(AppCommand command) {
    return {std::move(command), {}, {}};
}

CommandLine::Parsed help(std::string topic) {
    AppCommand command;
    command.verb = Verb::help;
    command.topic = std::move(topic);
    return parsed(command);
}

// A verb's words sorted out: what is not an option, the options given, and whether help was asked.
struct Words {
    std::vector<std::string> plain;
    std::vector<std::string_view> flags;
    std::vector<std::pair<std::string_view, std::string>> values;
    std::size_t unknown = 0; // options of a secret verb that it does not know
    bool help = false;

    bool has(std::string_view flag) const {
        return std::find(flags.begin(), flags.end(), flag) != flags.end();
    }
    std::string value(std::string_view option) const {
        for (const auto& [name, value] : values)
            if (name == option) return value;
        return {};
    }
};

// Options anywhere before "--", as "--tool ID" or "--tool=ID"; after it, every word is plain.
std::variant<Words, CommandLine::Parsed> sortOut(const Grammar& grammar, std::span<const std::string> words) {
    Words sorted;
    const auto end = std::find(words.begin(), words.end(), "--");
    sorted.help = std::any_of(words.begin(), end, isHelp);
    if (sorted.help) return sorted;
    for (auto at = words.begin(); at != words.end(); ++at) {
        if (at == end) {
            sorted.plain.insert(sorted.plain.end(), end + 1, words.end());
            break;
        }
        if (!isOption(*at)) {
            sorted.plain.push_back(*at);
            continue;
        }
        const auto equals = at->starts_with("--") ? at->find('=') : std::string::npos;
        const std::string name = at->substr(0, equals);
        if (const auto flag = std::find(grammar.flags.begin(), grammar.flags.end(), name);
            flag != grammar.flags.end()) {
            if (equals != std::string::npos) return failure(grammar, name + " takes no value");
            sorted.flags.push_back(*flag);
            continue;
        }
        const auto valued = std::find_if(grammar.valued.begin(), grammar.valued.end(),
                                         [&](const auto& option) { return option.first == name; });
        if (valued != grammar.valued.end()) {
            if (!sorted.value(valued->first).empty()) return failure(grammar, name + " is given twice");
            if (equals != std::string::npos) {
                sorted.values.emplace_back(valued->first, at->substr(equals + 1));
            } else {
                if (at + 1 == end) return failure(grammar, name + " needs " + std::string(valued->second));
                sorted.values.emplace_back(valued->first, *++at);
            }
            continue;
        }
        if (grammar.secret) {
            ++sorted.unknown;
            continue;
        }
        std::vector<std::string_view> known(grammar.flags.begin(), grammar.flags.end());
        for (const auto& option : grammar.valued)
            known.push_back(option.first);
        known.push_back("--help");
        return failure(grammar, "unknown option '" + name + "' for " + std::string(grammar.topic) +
                                    nearest(name, known));
    }
    return sorted;
}

// At most `count` plain words: the first one more is named.
std::optional<CommandLine::Parsed> extraWord(const Grammar& grammar, const Words& words, std::size_t count) {
    if (words.plain.size() <= count) return std::nullopt;
    return failure(grammar, "unexpected '" + words.plain[count] + "' after " + std::string(grammar.topic));
}

CommandLine::Parsed parseRun(const std::vector<std::string>& arguments) {
    AppCommand command;
    static constexpr std::string_view options[] = {"--headless", "--verbose", "--help", "--version"};
    for (const auto& word : arguments) {
        if (word == "--headless") {
            command.headless = true;
        } else if (word == "--verbose") {
            command.verbose = true;
        } else if (isHelp(word)) {
            if (arguments.size() != 1) return failure("--help takes nothing else");
            command.verb = Verb::help;
        } else if (word == "--version") {
            if (arguments.size() != 1) return failure("--version takes nothing else");
            command.verb = Verb::version;
        } else if (isOption(word)) {
            return failure("unknown option '" + word + "'" + nearest(word, options));
        } else {
            return failure("unknown command '" + word + "'" + nearest(word, verbNames()));
        }
    }
    return parsed(command);
}

// Status, agents, projects list: nothing but --json.
CommandLine::Parsed parseReport(Verb verb, const Grammar& grammar, const Words& words) {
    if (auto extra = extraWord(grammar, words, 0)) return *extra;
    AppCommand command;
    command.verb = verb;
    command.json = words.has("--json");
    return parsed(command);
}

CommandLine::Parsed parseProjects(const std::vector<std::string>& arguments) {
    const auto all = CommandLine::usage("projects");
    if (arguments.size() < 2) return failure("projects needs list, add, remove or default", all);
    const auto& action = arguments[1];
    if (isHelp(action)) return help("projects");
    if (isOption(action)) return failure("projects needs list, add, remove or default before options", all);
    if (std::find(std::begin(projectActions), std::end(projectActions), action) == std::end(projectActions))
        return failure("unknown projects action '" + action + "' (list, add, remove, default)" +
                           nearest(action, projectActions),
                       all);
    const auto& g = grammar("projects " + action);
    auto sorted = sortOut(g, std::span(arguments).subspan(2));
    if (auto* refused = std::get_if<CommandLine::Parsed>(&sorted)) return *refused;
    const auto& words = std::get<Words>(sorted);
    if (words.help) return help(std::string(g.topic));
    if (action == "list") return parseReport(Verb::listProjects, g, words);

    AppCommand command;
    if (action == "add") {
        command.verb = Verb::addProject;
        if (words.plain.empty()) return failure(g, "projects add needs a folder");
        if (auto extra = extraWord(g, words, 1)) return *extra;
        command.project = words.plain[0];
        command.tool = words.value("--tool");
        if (!command.tool.empty())
            if (const auto error = unknownTool(command.tool)) return failure(*error);
        return parsed(command);
    }
    if (action == "remove") {
        command.verb = Verb::removeProject;
        if (words.plain.empty()) return failure(g, "projects remove needs a project name or id");
        if (auto extra = extraWord(g, words, 1)) return *extra;
        command.project = words.plain[0];
        return parsed(command);
    }
    command.verb = Verb::setDefaultTool;
    if (words.plain.size() < 2)
        return failure(g, "projects default needs a project name or id and a tool id");
    if (auto extra = extraWord(g, words, 2)) return *extra;
    command.project = words.plain[0];
    command.tool = words.plain[1];
    if (const auto error = unknownTool(command.tool)) return failure(*error);
    return parsed(command);
}

CommandLine::Parsed parseSet(const Grammar& g, const Words& words) {
    AppCommand command;
    command.verb = Verb::set;
    if (words.plain.size() != 2) return failure(g, "set needs a setting and a value");
    command.setting = words.plain[0];
    command.value = words.plain[1];
    const auto* row = AppSettings::named(command.setting);
    if (!row) {
        std::vector<std::string_view> names;
        for (const auto& each : AppSettings::table())
            names.push_back(each.commandLineName);
        return failure("unknown setting '" + command.setting + "' (" + spelledOut(names, ", ", ", ") + ")" +
                       nearest(command.setting, names));
    }
    if (!row->parse(command.value))
        return failure(command.setting + " is " + spelledOut(row->values) + ", not '" + command.value + "'");
    return parsed(command);
}

// The prompt is only ever one quoted word to the agent: the words after the name, joined.
CommandLine::Parsed parseLaunch(const Grammar& g, const Words& words) {
    AppCommand command;
    command.verb = Verb::launch;
    if (words.plain.empty()) return failure(g, "launch needs a project name or id");
    command.project = words.plain[0];
    command.tool = words.value("--tool");
    if (!command.tool.empty())
        if (const auto error = unknownTool(command.tool)) return failure(*error);
    for (std::size_t i = 1; i < words.plain.size(); ++i)
        command.prompt = command.prompt ? *command.prompt + " " + words.plain[i] : words.plain[i];
    return parsed(command);
}

// A key given here would be in every user's ps: it comes on standard input only, and no word of
// these is said back, as it may well be the key.
CommandLine::Parsed parseConnect(const Grammar& g, const Words& words) {
    if (words.plain.empty())
        return failure(g, "connect needs the server address; the access key is read from standard input");
    if (words.plain.size() > 1 || words.unknown > 0)
        return failure(g, "connect takes only the server address: the access key is read from standard "
                          "input, never from arguments");
    AppCommand command;
    command.verb = Verb::connect;
    command.url = words.plain[0];
    return parsed(command);
}

CommandLine::Parsed parseHelp(const Grammar& g, const Words& words) {
    if (words.plain.empty()) return help({});
    const auto& verb = words.plain[0];
    const auto verbs = verbNames();
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end())
        return failure(g, "unknown command '" + verb + "'" + nearest(verb, verbs));
    if (verb == "projects" && words.plain.size() == 2 &&
        std::find(std::begin(projectActions), std::end(projectActions), words.plain[1]) !=
            std::end(projectActions))
        return help("projects " + words.plain[1]);
    if (auto extra = extraWord(g, words, 1)) return *extra;
    return help(verb);
}

} // namespace

CommandLine::Parsed CommandLine::parse(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().starts_with("-")) return parseRun(arguments);
    const auto& verb = arguments.front();
    if (verb == "projects") return parseProjects(arguments);
    const auto verbs = verbNames();
    if (std::find(verbs.begin(), verbs.end(), verb) == verbs.end())
        return failure("unknown command '" + verb + "'" + nearest(verb, verbs));

    const auto& g = grammar(verb);
    auto sorted = sortOut(g, std::span(arguments).subspan(1));
    if (auto* refused = std::get_if<Parsed>(&sorted)) return *refused;
    const auto& words = std::get<Words>(sorted);
    if (words.help) return help(verb);
    if (verb == "status") return parseReport(Verb::status, g, words);
    if (verb == "agents") return parseReport(Verb::agents, g, words);
    if (verb == "set") return parseSet(g, words);
    if (verb == "launch") return parseLaunch(g, words);
    if (verb == "connect") return parseConnect(g, words);
    if (verb == "help") return parseHelp(g, words);
    AppCommand command;
    if (verb == "attach") {
        if (words.plain.empty()) return failure(g, "attach needs a project name or id");
        if (auto extra = extraWord(g, words, 1)) return *extra;
        command.verb = Verb::attach;
        command.project = words.plain[0];
        return parsed(command);
    }
    if (auto extra = extraWord(g, words, 0)) return *extra;
    command.verb = Verb::quit;
    return parsed(command);
}

std::vector<std::string> CommandLine::arguments(const AppCommand& command) {
    std::vector<std::string> words;
    switch (command.verb) {
    case Verb::run:
        if (command.headless) words.emplace_back("--headless");
        if (command.verbose) words.emplace_back("--verbose");
        break;
    case Verb::help:
        words = {"--help"};
        if (!command.topic.empty()) {
            words = {"help"};
            for (std::size_t at = 0, space = 0; space != std::string::npos; at = space + 1) {
                space = command.topic.find(' ', at);
                words.push_back(command.topic.substr(at, space - at));
            }
        }
        break;
    case Verb::version:
        words = {"--version"};
        break;
    case Verb::status:
        words = {"status"};
        if (command.json) words.emplace_back("--json");
        break;
    case Verb::listProjects:
        words = {"projects", "list"};
        if (command.json) words.emplace_back("--json");
        break;
    case Verb::addProject:
        words = {"projects", "add"};
        if (!command.tool.empty()) words.insert(words.end(), {"--tool", command.tool});
        words.insert(words.end(), {"--", command.project});
        break;
    case Verb::removeProject:
        words = {"projects", "remove", "--", command.project};
        break;
    case Verb::setDefaultTool:
        words = {"projects", "default", "--", command.project, command.tool};
        break;
    case Verb::set:
        words = {"set", command.setting, command.value};
        break;
    case Verb::launch:
        words = {"launch"};
        if (!command.tool.empty()) words.insert(words.end(), {"--tool", command.tool});
        words.insert(words.end(), {"--", command.project});
        if (command.prompt) words.push_back(*command.prompt);
        break;
    case Verb::quit:
        words = {"quit"};
        break;
    case Verb::agents:
        words = {"agents"};
        if (command.json) words.emplace_back("--json");
        break;
    case Verb::attach:
        words = {"attach", "--", command.project};
        break;
    case Verb::connect:
        words = {"connect", "--", command.url};
        break;
    }
    return words;
}

std::string CommandLine::usage(const std::string& topic) {
    if (topic.empty()) {
        std::vector<std::string> lines{"[--headless] [--verbose]", "--help|--version"};
        for (const auto& each : grammars())
            lines.insert(lines.end(), each.usage.begin(), each.usage.end());
        return usageOf(lines, true);
    }
    if (topic == "projects") {
        std::vector<std::string> lines;
        for (const auto action : projectActions) {
            const auto& each = grammar("projects " + std::string(action)).usage;
            lines.insert(lines.end(), each.begin(), each.end());
        }
        return usageOf(lines, true);
    }
    const auto& g = grammar(topic);
    return usageOf(g.usage, g.namesTools);
}

std::string CommandLine::version() {
    return "ovramac " + std::string(appVersion) + "\n";
}

} // namespace ovramac
