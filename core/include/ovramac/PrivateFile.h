#pragma once

#include <cstddef>
#include <string>

namespace ovramac {

class FileSystem;

// A file under ~/.ovra that decides what the app does. As ssh does for its keys, one that
// someone else could have changed is not used; and none is read past a size no real one nears.
struct PrivateFile {
    static constexpr std::size_t maximumBytes = 1 << 20;

    enum class Standing {
        missing,    // or not a file the user can read
        notRegular, // a FIFO, a device or a folder in its place
        notOwned,
        writableByOthers,
        tooLarge,
        readableByOthers, // used, with a warning
        privateToUser,
    };

    Standing standing = Standing::missing;
    std::string bytes; // the contents, when usable

    bool usable() const {
        return standing == Standing::readableByOthers || standing == Standing::privateToUser;
    }
    // Not used, though it is there.
    bool refused() const {
        return standing == Standing::notOwned || standing == Standing::writableByOthers ||
               standing == Standing::notRegular;
    }

    static PrivateFile read(const std::string& path, const FileSystem& fileSystem);
};

} // namespace ovramac
