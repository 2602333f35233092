#pragma once

#include "ovramac/platform/LoginItem.h"

#include <optional>
#include <string>
#include <string_view>

namespace ovramac {

class FileSystem;

// The desktop's autostart entry for the app (XDG autostart): the app starts at login while
// <config home>/autostart/ovramac.desktop is there. Written like the packaged entry, with Exec
// the program's absolute path so that it starts the same binary whatever PATH the session has.
class AutostartEntry final : public LoginItem {
public:
    AutostartEntry(FileSystem& fileSystem, std::string path, std::string executable);

    // $XDG_CONFIG_HOME/autostart/ovramac.desktop; ~/.config in its place where it is unset, empty
    // or relative, as the desktop entry rules say.
    static std::string pathFor(const std::string& home, const char* xdgConfigHome);
    // The entry's text; nothing for a program path an entry cannot hold (a line break, a control
    // character, not absolute).
    static std::optional<std::string> contents(std::string_view executable);

    const std::string& path() const { return m_path; }
    // A regular file stands there.
    bool isEnabled() const override;
    // On writes the entry atomically, readable by all (0644), the folders made as needed; only a
    // regular file of the user's own is replaced. Off removes whatever stands there.
    WriteResult setEnabled(bool enabled) override;

private:
    FileSystem& m_fileSystem;
    std::string m_path;
    std::string m_executable;
};

} // namespace ovramac
