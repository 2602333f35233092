#pragma once

#include "ovramac/OvraMacConfig.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace ovramac {

class FileSystem;

// Writes the server address and access key the user typed into the config file, which the
// listen loop reads on its next pass. Only "url" and "key" are set; other members stay.
struct ConfigWriter {
    enum class Problem {
        addressMissing,
        addressNotHttp,
        addressWithoutHost,
        addressWithCredentials,
        addressBadPort,
        addressBadCharacters,
        keyMissing,
        keyBadCharacters,
        notWritten,
        notRegularFile, // a FIFO, a device or a folder where the file goes: never written through
    };

    // Whether the reader of the file will take an address as it is (the app's is stricter than
    // these rules where they differ): refused as bad characters when not. None: these rules alone.
    using AddressReader = std::function<bool(std::string_view url)>;

    // The address and key as they would be stored: without white space at either end.
    static OvraMacConfig cleaned(std::string_view url, std::string_view key);
    // What is wrong with the (cleaned) address and key; nothing when they can be stored.
    static std::optional<Problem> check(const OvraMacConfig& config, const AddressReader& reader = {});
    // The same for the (cleaned) address alone.
    static std::optional<Problem> checkAddress(std::string_view url, const AddressReader& reader = {});
    // One sentence for the user.
    static std::string_view sentence(Problem problem);

    // The new file: `existing` when it is a JSON object, with "url" and "key" set and every other
    // member kept in place, else an object of the two alone. Compact JSON.
    static std::optional<std::string> merged(std::optional<std::string_view> existing,
                                             const OvraMacConfig& config);

    // Checks, merges with the file at `path` and replaces it atomically, readable by the user
    // alone (0600) in a folder only the user can enter (0700). Nothing written on a problem.
    static std::optional<Problem> save(const std::string& path, std::string_view url, std::string_view key,
                                       FileSystem& fileSystem, const AddressReader& reader = {});
};

} // namespace ovramac
