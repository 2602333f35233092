/*
 * Turns a typed server address and access key into a saved JSON settings file, or into one Problem
 * that says why not. save() runs the whole path: trim both values, check them, make the folder,
 * turn down a target that is not a regular file, merge into the JSON already there and replace the
 * file. The checks stop at the first failure, so a caller gets a single Problem, which sentence()
 * words for the user. An empty optional means success from the checks and from save(), but failure
 * from merged().
 */
#include "ovramac/ConfigWriter.h"

#include "ovramac/UnicodeText.h"
#include "ovramac/platform/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <nlohmann/json.hpp>

namespace ovramac {
namespace {

using Problem = ConfigWriter::Problem;

constexpr bool isAsciiLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
constexpr bool isHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Bytes an address never holds unescaped: blanks, controls and the characters URLs exclude.
bool hasForbiddenByte(std::string_view text) {
    // Square brackets are not in this list because checkHostAndPort() needs them around an IPv6
    // literal.
    constexpr std::string_view excluded = "\"<>\\^`{|}";
    return std::any_of(text.begin(), text.end(), [&](char c) {
        // Where char is signed, bytes from 0x80 up are negative and would pass for controls,
        // refusing every non-ASCII host name.
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7f || excluded.find(c) != std::string_view::npos;
    });
}

// Every "%" starts an escape of two hex digits.
bool escapesWellFormed(std::string_view text) {
    // The length test comes first so that a cut-off escape is never read past the end: in "a%4"
    // the "%" is at 1, and 1 + 2 reaches the size of 3.
    for (auto at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 1))
        if (at + 2 >= text.size() || !isHexDigit(text[at + 1]) || !isHexDigit(text[at + 2])) return false;
    return true;
}

std::optional<Problem> checkPort(std::string_view port) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first non-digit, so "80a" is caught by the end pointer. Leading
    // zeros pass within five characters: "00080" is 80, while "000080" is too long.
    if (port.empty() || port.size() > 5 || error != std::errc{} || end != port.data() + port.size() ||
        value == 0 || value > 65535)
        return Problem::addressBadPort;
    return std::nullopt;
}

// A host name (letters, digits, "-", "_", "." and any non-ASCII letters of an international
// name) or a bracketed IPv6 literal, with an optional port after a colon.
std::optional<Problem> checkHostAndPort(std::string_view authority) {
    std::string_view host = authority;
    std::optional<std::string_view> port;
    // Brackets are handled first because the colons inside them do not start a port: "[::1]:8080"
    // gives host "::1" and port "8080".
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return Problem::addressBadCharacters;
        host = authority.substr(1, close - 1);
        const auto after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':')) return Problem::addressBadCharacters;
        if (!after.empty()) port = after.substr(1);
        if (host.empty()) return Problem::addressWithoutHost;
        if (!std::all_of(host.begin(), host.end(),
                         [](char c) { return isHexDigit(c) || c == ':' || c == '.'; }))
            return Problem::addressBadCharacters;
    } else {
        if (const auto colon = authority.find(':'); colon != std::string_view::npos) {
            host = authority.substr(0, colon);
            port = authority.substr(colon + 1);
        }
        if (host.empty()) return Problem::addressWithoutHost;
        if (!std::all_of(host.begin(), host.end(), [](char c) {
                return isAsciiLetterOrDigit(c) || c == '-' || c == '_' || c == '.' ||
                       static_cast<unsigned char>(c) >= 0x80;
            }))
            return Problem::addressBadCharacters;
    }
    // A trailing colon sets the port to an empty text, so "host:" is refused as a bad port and not
    // taken as having none.
    if (port) return checkPort(*port);
    return std::nullopt;
}

} // namespace

OvraMacConfig ConfigWriter::cleaned(std::string_view url, std::string_view key) {
    return {std::string(UnicodeText::trimmed(url)), std::string(UnicodeText::trimmed(key))};
}

// Expects a trimmed address, as cleaned() gives: a leading blank would become part of the scheme.
// An empty reader skips the last test.
std::optional<Problem> ConfigWriter::checkAddress(std::string_view url, const AddressReader& reader) {
    if (url.empty()) return Problem::addressMissing;
    const auto separator = url.find("://");
    if (separator == std::string_view::npos) return Problem::addressNotHttp;
    const auto scheme = UnicodeText::lowercased(url.substr(0, separator));
    if (scheme != "http" && scheme != "https") return Problem::addressNotHttp;
    if (!UnicodeText::isValidUtf8(url) || hasForbiddenByte(url) || !escapesWellFormed(url))
        return Problem::addressBadCharacters;

    const auto rest = url.substr(separator + 3);
    const auto authority = rest.substr(0, rest.find_first_of("/?#"));
    // "https://ovra.example@other.host" goes to other.host: no user part at all; the key has
    // its own field.
    if (authority.find('@') != std::string_view::npos) return Problem::addressWithCredentials;
    // Must follow the "@" test: "user:pw@host" would otherwise split at its colon and be reported
    // as a bad port.
    if (auto problem = checkHostAndPort(authority)) return problem;
    // An address the reader refuses would never connect.
    if (reader && !reader(url)) return Problem::addressBadCharacters;
    return std::nullopt;
}

std::optional<Problem> ConfigWriter::check(const OvraMacConfig& config, const AddressReader& reader) {
    if (const auto problem = checkAddress(config.url, reader)) return problem;
    if (config.key.empty()) return Problem::keyMissing;
    // The key goes into an HTTP header: visible ASCII only, so it can neither break the header
    // nor be mangled on the way.
    if (!std::all_of(config.key.begin(), config.key.end(), [](char c) { return c > 0x20 && c < 0x7f; }))
        return Problem::keyBadCharacters;
    return std::nullopt;
}

std::string_view ConfigWriter::sentence(Problem problem) {
    switch (problem) {
    case Problem::addressMissing:
        return "Enter the server address, for example https://ovra.example.";
    case Problem::addressNotHttp:
        return "The server address must start with http:// or https://.";
    case Problem::addressWithoutHost:
        return "The server address needs a server name after http:// or https://.";
    case Problem::addressWithCredentials:
        return "Leave the user name and password out of the server address; the access key goes in its "
               "own field.";
    case Problem::addressBadPort:
        return "The port after the server name must be a number from 1 to 65535.";
    case Problem::addressBadCharacters:
        return "The server address holds characters an address cannot have, such as spaces.";
    case Problem::keyMissing:
        return "Enter the access key.";
    case Problem::keyBadCharacters:
        return "The access key can hold only letters, digits and punctuation, without spaces.";
    case Problem::notWritten:
        return "The settings could not be saved in ~/.ovra/config.json.";
    case Problem::notRegularFile:
        return "~/.ovra/config.json is not a regular file. Remove it, then connect again.";
    }
    // Reached only by a value outside the cases above. With no default in the switch, a compiler
    // that checks enum switches can point out a Problem without a sentence.
    return {};
}

std::optional<std::string> ConfigWriter::merged(std::optional<std::string_view> existing,
                                                const OvraMacConfig& config) {
    // With exceptions turned off, malformed text parses to a discarded value, which is no object,
    // so the file then starts afresh. The ordered type keeps other members and their order.
    auto document = existing ? nlohmann::ordered_json::parse(*existing, nullptr, false)
                             : nlohmann::ordered_json::object();
    if (!document.is_object()) document = nlohmann::ordered_json::object();
    document["url"] = config.url;
    document["key"] = config.key;
    // dump() throws on a string that is not valid UTF-8, and merged() does not check its values
    // itself.
    try {
        return document.dump();
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<Problem> ConfigWriter::save(const std::string& path, std::string_view url, std::string_view key,
                                          FileSystem& fileSystem, const AddressReader& reader) {
    const auto config = cleaned(url, key);
    if (const auto problem = check(config, reader)) return problem;
    using std::filesystem::perms;
    // A path with no slash, or with its only slash at the front, has no folder to create.
    const auto slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0 &&
        !fileSystem.createDirectoriesWithMode(path.substr(0, slash), perms::owner_all))
        return Problem::notWritten;
    // Said for what it is, rather than as a write that failed.
    if (const auto there = fileSystem.readGuarded(path, 0); there && there->notRegular)
        return Problem::notRegularFile;
    const auto bytes = merged(fileSystem.readFile(path), config);
    // The file holds the key as plain text, so only its owner may read or write it.
    if (!bytes ||
        !fileSystem.replaceFileAtomicallyWithMode(path, *bytes, perms::owner_read | perms::owner_write))
        return Problem::notWritten;
    return std::nullopt;
}

} // namespace ovramac
