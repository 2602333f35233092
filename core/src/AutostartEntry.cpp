#include "ovramac/AutostartEntry.h"

#include "ovramac/UnicodeText.h"
#include "ovramac/platform/FileSystem.h"

#include <algorithm>

namespace ovramac {
namespace {

// Characters that make the desktop's Exec parser read an argument as several or as an expansion.
constexpr std::string_view reserved = " \t\n\"'\\><~|&;$*?#()`";

// The program path as one argument of an Exec line, then as the value of a key: quoted where it
// holds a reserved character, with the escapes both layers ask for.
std::string execArgument(std::string_view executable) {
    std::string argument;
    const bool quote = executable.find_first_of(reserved) != std::string_view::npos;
    if (quote) argument += '"';
    for (const char c : executable) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) argument += '\\';
        argument += c;
    }
    if (quote) argument += '"';
    std::string value;
    for (const char c : argument) {
        if (c == '\\') value += '\\';
        if (c == '%') value += '%';
        value += c;
    }
    return value;
}

} // namespace

AutostartEntry::AutostartEntry(FileSystem& fileSystem, std::string path, std::string executable)
    : m_fileSystem(fileSystem), m_path(std::move(path)), m_executable(std::move(executable)) {}

std::string AutostartEntry::pathFor(const std::string& home, const char* xdgConfigHome) {
    std::string configHome = xdgConfigHome ? xdgConfigHome : "";
    if (!configHome.starts_with('/')) configHome = home + "/.config";
    while (configHome.size() > 1 && configHome.back() == '/')
        configHome.pop_back();
    return configHome + "/autostart/ovramac.desktop";
}

std::optional<std::string> AutostartEntry::contents(std::string_view executable) {
    if (!executable.starts_with('/') || !UnicodeText::isValidUtf8(executable) ||
        std::any_of(executable.begin(), executable.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }))
        return std::nullopt;
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=OvraMac\n"
           "Comment=Start coding agents on this computer by speaking to your phone\n"
           "Exec=" +
           execArgument(executable) +
           "\n"
           "Icon=ovramac\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool AutostartEntry::isEnabled() const {
    const auto there = m_fileSystem.readGuarded(m_path, 0);
    return there && !there->notRegular;
}

WriteResult AutostartEntry::setEnabled(bool enabled) {
    if (!enabled) return m_fileSystem.removeFile(m_path);
    const auto text = contents(m_executable);
    if (!text)
        return {false, "the program's path " + m_executable + " cannot be started from a desktop entry"};
    const auto slash = m_path.rfind('/');
    if (slash != std::string::npos && slash > 0 && !m_fileSystem.createDirectories(m_path.substr(0, slash)))
        return {false, "cannot create the folder " + m_path.substr(0, slash)};
    // Said for what it is, rather than as a write that failed; another user's file is never
    // replaced by one of ours.
    if (const auto there = m_fileSystem.readGuarded(m_path, 0)) {
        if (there->notRegular) return {false, m_path + " is not a regular file"};
        if (!there->ownedByUser) return {false, m_path + " belongs to another user"};
    }
    // What starts at every login must be what the user installed, not a program anyone could swap.
    if (m_fileSystem.changeableByOthers(m_executable).value_or(false))
        return {false,
                m_executable +
                    " can be changed by other users; start at login needs OvraMac installed (the package or "
                    "cmake --install)."};
    using std::filesystem::perms;
    return m_fileSystem.replaceFileAtomicallyWithMode(
        m_path, *text, perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
}

} // namespace ovramac
