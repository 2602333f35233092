#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovramac {

// A command line handed over as a file rather than as an argument, for a program that limits how
// long its arguments may be (tmux refuses a command of more than about 16 KB). The file is the
// user's alone, in a folder that is the user's alone; the shell that runs the line removes it.
struct LaunchLineFile {
    struct Written {
        std::string path;  // empty when nothing was written
        std::string error; // the system's words, when nothing was written
    };

    // Writes `line` to a new file of mode 0600 in the user's private folder.
    static Written write(std::string_view line);
    // A short POSIX shell line that reads the file at `path`, removes it, and runs what it held.
    // The path is the app's own; the line from the file is run as it was written, never re-quoted.
    static std::string readingLine(const std::string& path);
    // The same in two parts: the first reads and removes the file (running a program to read it),
    // the second runs what it held, in the same shell, whatever comes in between.
    static std::string reading(const std::string& path);
    static constexpr std::string_view runningWhatWasRead = "eval \"$ovramac_line\"";
    // The folder the files go into: a folder of the user's own under $XDG_RUNTIME_DIR when that is
    // private, else /tmp/ovramac-<uid>, else (another user made that first) ~/.ovra/run; nothing
    // when none of them is the user's alone.
    static std::optional<std::string> folder(std::string* error = nullptr);
    // The same with `temporary` in place of /tmp and `home` of the home folder.
    static std::optional<std::string> folderIn(const std::string& temporary, const std::string& home,
                                               std::string* error = nullptr);
};

} // namespace ovramac
