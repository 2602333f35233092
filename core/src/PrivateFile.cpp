/*
 * Reads a file and grades it by kind, ownership, permissions and size. The first ground for
 * refusal wins and yields no bytes; a file that others can merely read still yields its contents.
 */
#include "ovramac/PrivateFile.h"

#include "ovramac/platform/FileSystem.h"

namespace ovramac {

PrivateFile PrivateFile::read(const std::string& path, const FileSystem& fileSystem) {
    auto read = fileSystem.readGuarded(path, maximumBytes);
    if (!read) return {};
    if (read->notRegular) return {Standing::notRegular, {}};
    if (!read->ownedByUser) return {Standing::notOwned, {}};
    if (read->writableByOthers) return {Standing::writableByOthers, {}};
    if (read->tooLarge) return {Standing::tooLarge, {}};
    return {read->readableByOthers ? Standing::readableByOthers : Standing::privateToUser,
            std::move(read->bytes)};
}

} // namespace ovramac
