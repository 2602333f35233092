#include "ovramac/ToolReply.h"

#include "ovramac/UnicodeText.h"

#include <vector>

namespace ovramac {
namespace {

using Json = nlohmann::json;

// Builds the reply's tree from the parser's events, keeping at most `maximumValues` values and
// none nested deeper than `maximumDepth`: what lies past either is skipped as it is read, without
// a node made for it. A reply of a million empty items, or one nested a hundred thousand deep,
// would otherwise cost far more memory as a tree than as bytes, and the app reads only a few
// values near the top. (The parser's own filtering callback rescans an array for every element
// it drops, which makes a million dropped items cost seconds.)
class BoundedTree {
public:
    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(Json::number_integer_t v) { return value(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
    bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
    bool string(Json::string_t& v) { return value(std::move(v)); }
    bool binary(Json::binary_t& v) { return value(Json::binary(std::move(v))); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& name) {
        if (m_skipped == 0) m_key = std::move(name);
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    Json& root() { return m_root; }

private:
    bool keeps() const {
        return m_skipped == 0 && m_open.size() <= ToolReply::maximumDepth &&
               m_kept < ToolReply::maximumValues;
    }
    // Where a kept value goes: the root, the next element of the open array, or the member of
    // the key just read.
    Json& put(Json&& v) {
        ++m_kept;
        if (m_open.empty()) return m_root = std::move(v);
        auto& parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(v));
            return parent.back();
        }
        return parent[m_key] = std::move(v);
    }
    bool value(Json&& v) {
        if (keeps()) put(std::move(v));
        return true;
    }
    bool open(Json&& container) {
        if (keeps()) {
            // The open containers are the last of their parents: nothing is added to a parent
            // while a child of it is open, so these stay where they are.
            m_open.push_back(&put(std::move(container)));
        } else {
            ++m_skipped;
        }
        return true;
    }
    bool close() {
        if (m_skipped > 0) {
            --m_skipped;
        } else if (!m_open.empty()) {
            m_open.pop_back();
        }
        return true;
    }

    Json m_root;
    std::vector<Json*> m_open;
    std::string m_key;
    std::size_t m_kept = 0;
    // Containers being skipped that are still open.
    std::size_t m_skipped = 0;
};

Json parsed(std::string_view text) {
    BoundedTree tree;
    if (!Json::sax_parse(text, &tree)) return Json(Json::value_t::discarded);
    return std::move(tree.root());
}

} // namespace

std::optional<nlohmann::json> ToolReply::structuredResult(int status, std::string_view body) {
    if (status != 200) return std::nullopt;
    // One ill-formed byte would make the whole answer unreadable; repaired, only the message
    // that holds it is affected.
    auto reply = UnicodeText::isValidUtf8(body) ? parsed(body) : parsed(UnicodeText::repairedUtf8(body));
    if (!reply.is_object() || reply.empty()) return std::nullopt;
    const auto result = reply.find("result");
    if (result == reply.end() || !result->is_object() || result->empty()) return std::nullopt;
    const auto structured = result->find("structuredContent");
    if (structured == result->end() || !structured->is_object()) return std::nullopt;
    // Moved out rather than copied: a deep reply would otherwise be walked a second time.
    return std::move(*structured);
}

} // namespace ovramac
