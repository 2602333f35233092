#include "ovramac/cli/CommandLine.h"

#include "ovramac/SupportedAgentTool.h"
#include "ovramac/app/AppSettings.h"
#include "ovramac/app/AppVersion.h"

#include <span>
#include <string_view>

namespace ovramac {
namespace {

using Verb = AppCommand::Verb;

// "a, b or c"
std::string spelledOut(std::span<const std::string_view> words, std::string_view separator = ", ",
                       std::string_view last = " or ") {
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

CommandLine::Parsed failure(std::string error) {
    return {std::nullopt, std::move(error)};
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

// Reads the words after the verb; `at` moves past what is used.
class Words {
public:
    Words(const std::vector<std::string>& words, std::size_t at) : m_words(words), m_at(at) {}
    bool done() const { return m_at >= m_words.size(); }
    const std::string& peek() const { return m_words[m_at]; }
    std::string take() { return m_words[m_at++]; }
    std::size_t left() const { return m_words.size() - m_at; }

private:
    const std::vector<std::string>& m_words;
    std::size_t m_at;
};

// An optional "--tool <id>" next: what is wrong with it, or nothing.
std::optional<std::string> takeToolOption(Words& words, std::string& tool) {
    if (words.done() || words.peek() != "--tool") return std::nullopt;
    words.take();
    if (words.done()) return "--tool needs a tool id";
    tool = words.take();
    return unknownTool(tool);
}

CommandLine::Parsed extraWord(Words& words, const std::string& verb) {
    return failure("unexpected '" + words.peek() + "' after " + verb);
}

// A word taken as a name, a path or a tool must not be an option.
bool isOption(const std::string& word) {
    return word.size() > 1 && word.front() == '-';
}

CommandLine::Parsed parseRun(const std::vector<std::string>& arguments) {
    AppCommand command;
    for (const auto& word : arguments) {
        if (word == "--headless") {
            command.headless = true;
        } else if (word == "--verbose") {
            command.verbose = true;
        } else if (word == "--help" || word == "-h") {
            if (arguments.size() != 1) return failure("--help takes nothing else");
            command.verb = Verb::help;
        } else if (word == "--version") {
            if (arguments.size() != 1) return failure("--version takes nothing else");
            command.verb = Verb::version;
        } else if (isOption(word)) {
            return failure("unknown option '" + word + "'");
        } else {
            return failure("unknown command '" + word + "'");
        }
    }
    return {command, {}};
}

CommandLine::Parsed parseProjects(Words words) {
    AppCommand command;
    if (words.done()) return failure("projects needs list, add, remove or default");
    const auto action = words.take();
    if (action == "list") {
        command.verb = Verb::listProjects;
        if (!words.done() && words.peek() == "--json") {
            words.take();
            command.json = true;
        }
        if (!words.done()) return extraWord(words, "projects list");
        return {command, {}};
    }
    if (action == "add") {
        command.verb = Verb::addProject;
        if (words.done() || isOption(words.peek())) return failure("projects add needs a folder");
        command.project = words.take();
        if (const auto error = takeToolOption(words, command.tool)) return failure(*error);
        if (!words.done()) return extraWord(words, "projects add");
        return {command, {}};
    }
    if (action == "remove") {
        command.verb = Verb::removeProject;
        if (words.done() || isOption(words.peek()))
            return failure("projects remove needs a project name or id");
        command.project = words.take();
        if (!words.done()) return extraWord(words, "projects remove");
        return {command, {}};
    }
    if (action == "default") {
        command.verb = Verb::setDefaultTool;
        if (words.left() < 2 || isOption(words.peek()))
            return failure("projects default needs a project name or id and a tool id");
        command.project = words.take();
        command.tool = words.take();
        if (const auto error = unknownTool(command.tool)) return failure(*error);
        if (!words.done()) return extraWord(words, "projects default");
        return {command, {}};
    }
    return failure("unknown projects action '" + action + "' (list, add, remove, default)");
}

CommandLine::Parsed parseSet(Words words) {
    AppCommand command;
    command.verb = Verb::set;
    if (words.left() != 2) return failure("set needs a setting and a value");
    command.setting = words.take();
    command.value = words.take();
    const auto* row = AppSettings::named(command.setting);
    if (!row) {
        std::vector<std::string_view> names;
        for (const auto& each : AppSettings::table())
            names.push_back(each.commandLineName);
        return failure("unknown setting '" + command.setting + "' (" + spelledOut(names, ", ", ", ") + ")");
    }
    if (!row->parse(command.value))
        return failure(command.setting + " is " + spelledOut(row->values) + ", not '" + command.value + "'");
    return {command, {}};
}

CommandLine::Parsed parseLaunch(Words words) {
    AppCommand command;
    command.verb = Verb::launch;
    if (words.done() || isOption(words.peek())) return failure("launch needs a project name or id");
    command.project = words.take();
    if (const auto error = takeToolOption(words, command.tool)) return failure(*error);
    // "--" lets a prompt start with a dash; the prompt is only ever one quoted word to the agent.
    if (!words.done() && words.peek() == "--") words.take();
    while (!words.done()) {
        const auto word = words.take();
        command.prompt = command.prompt ? *command.prompt + " " + word : word;
    }
    return {command, {}};
}

} // namespace

CommandLine::Parsed CommandLine::parse(const std::vector<std::string>& arguments) {
    if (arguments.empty() || arguments.front().starts_with("-")) return parseRun(arguments);
    const auto& verb = arguments.front();
    if (verb == "status") {
        AppCommand command;
        command.verb = Verb::status;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (arguments[i] != "--json") return failure("unexpected '" + arguments[i] + "' after status");
            command.json = true;
        }
        return {command, {}};
    }
    if (verb == "projects") return parseProjects(Words(arguments, 1));
    if (verb == "set") return parseSet(Words(arguments, 1));
    if (verb == "launch") return parseLaunch(Words(arguments, 1));
    if (verb == "connect") {
        // A key given here would be in every user's ps: it comes on standard input only.
        if (arguments.size() < 2 || isOption(arguments[1]))
            return failure("connect needs the server address; the access key is read from standard input");
        // Not repeated back: it may well be the key.
        if (arguments.size() > 2)
            return failure("connect takes only the server address: the access key is read from standard "
                           "input, never from arguments");
        AppCommand command;
        command.verb = Verb::connect;
        command.url = arguments[1];
        return {command, {}};
    }
    if (verb == "help") return parseRun({"--help"});
    if (verb == "agents") {
        AppCommand command;
        command.verb = Verb::agents;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (arguments[i] != "--json") return failure("unexpected '" + arguments[i] + "' after agents");
            command.json = true;
        }
        return {command, {}};
    }
    if (verb == "attach") {
        if (arguments.size() < 2 || isOption(arguments[1]))
            return failure("attach needs a project name or id");
        if (arguments.size() > 2) return failure("unexpected '" + arguments[2] + "' after attach");
        AppCommand command;
        command.verb = Verb::attach;
        command.project = arguments[1];
        return {command, {}};
    }
    if (verb == "quit") {
        if (arguments.size() > 1) return failure("unexpected '" + arguments[1] + "' after quit");
        AppCommand command;
        command.verb = Verb::quit;
        return {command, {}};
    }
    return failure("unknown command '" + verb + "'");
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
        words = {"projects", "add", command.project};
        if (!command.tool.empty()) words.insert(words.end(), {"--tool", command.tool});
        break;
    case Verb::removeProject:
        words = {"projects", "remove", command.project};
        break;
    case Verb::setDefaultTool:
        words = {"projects", "default", command.project, command.tool};
        break;
    case Verb::set:
        words = {"set", command.setting, command.value};
        break;
    case Verb::launch:
        words = {"launch", command.project};
        if (!command.tool.empty()) words.insert(words.end(), {"--tool", command.tool});
        if (command.prompt) words.insert(words.end(), {"--", *command.prompt});
        break;
    case Verb::quit:
        words = {"quit"};
        break;
    case Verb::agents:
        words = {"agents"};
        if (command.json) words.emplace_back("--json");
        break;
    case Verb::attach:
        words = {"attach", command.project};
        break;
    case Verb::connect:
        words = {"connect", command.url};
        break;
    }
    return words;
}

std::string CommandLine::usage() {
    std::string settings;
    const auto switches = settingNames(true);
    settings += "       ovramac set " + spelledOut(switches, "|", "|") + " on|off\n";
    for (const auto& row : AppSettings::table())
        if (!row.isSwitch())
            settings += "       ovramac set " + std::string(row.commandLineName) + " " +
                        spelledOut(row.values, "|", "|") + "\n";
    return "usage: ovramac [--headless] [--verbose]\n"
           "       ovramac --help|--version\n"
           "       ovramac status [--json]\n"
           "       ovramac projects list [--json]\n"
           "       ovramac projects add PATH [--tool ID]\n"
           "       ovramac projects remove NAME|ID\n"
           "       ovramac projects default NAME|ID TOOL\n" +
           settings + "       ovramac launch NAME|ID [--tool ID] [PROMPT...]\n" +
           "       ovramac connect URL   (the access key on standard input, or typed at a prompt)\n" +
           "       ovramac quit\n" + "       ovramac agents [--json]\n" + "       ovramac attach NAME|ID\n" +
           "tools: " + knownTools() + "\n";
}

std::string CommandLine::version() {
    return "ovramac " + std::string(appVersion) + "\n";
}

} // namespace ovramac
