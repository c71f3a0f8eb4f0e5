#include "core/platform/JsonTextEdit.h"

#include "common/JsonCoding.h"

#include <optional>

namespace varnel {
namespace {

using tessik::Error;
using tessik::json::Json;

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Positions in a text already known to be valid JSON.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    std::size_t skipSpace(std::size_t at) const {
        while (at < text_.size() && isSpace(text_[at])) ++at;
        return at;
    }

    // The end of the string starting at `at` (its opening quote).
    std::size_t stringEnd(std::size_t at) const {
        for (++at; at < text_.size(); ++at) {
            if (text_[at] == '\\') ++at;
            else if (text_[at] == '"') return at + 1;
        }
        return text_.size();
    }

    // The end of the value starting at `at`; nesting is counted, not recursed into.
    std::size_t valueEnd(std::size_t at) const {
        if (at >= text_.size()) return at;
        if (text_[at] == '"') return stringEnd(at);
        if (text_[at] == '{' || text_[at] == '[') {
            std::size_t depth = 0;
            while (at < text_.size()) {
                char c = text_[at];
                if (c == '"') {
                    at = stringEnd(at);
                    continue;
                }
                if (c == '{' || c == '[') ++depth;
                if ((c == '}' || c == ']') && --depth == 0) return at + 1;
                ++at;
            }
            return at;
        }
        while (at < text_.size() && !isSpace(text_[at]) && text_[at] != ',' && text_[at] != '}' && text_[at] != ']') ++at;
        return at;
    }

    std::string_view text() const { return text_; }

private:
    std::string_view text_;
};

struct Member {
    std::size_t keyStart = 0;
    std::size_t valueStart = 0;
    std::size_t valueEnd = 0;
};

struct ObjectLayout {
    std::size_t open = 0;   // the "{"
    std::size_t close = 0;  // the "}"
    std::optional<Member> found;  // the last member named as asked
    std::optional<Member> first;
    std::optional<Member> last;
};

std::optional<ObjectLayout> layoutOf(const Scanner& scanner, std::size_t open, const std::string& key) {
    std::string_view text = scanner.text();
    if (open >= text.size() || text[open] != '{') return std::nullopt;
    ObjectLayout layout{open};
    std::size_t at = scanner.skipSpace(open + 1);
    while (at < text.size() && text[at] == '"') {
        Member member{at};
        std::size_t keyEnd = scanner.stringEnd(at);
        auto name = tessik::json::parse(text.substr(at, keyEnd - at));
        at = scanner.skipSpace(keyEnd);
        if (at >= text.size() || text[at] != ':') return std::nullopt;
        member.valueStart = scanner.skipSpace(at + 1);
        member.valueEnd = scanner.valueEnd(member.valueStart);
        if (name && name->is_string() && name->get<std::string>() == key) layout.found = member;
        if (!layout.first) layout.first = member;
        layout.last = member;
        at = scanner.skipSpace(member.valueEnd);
        if (at < text.size() && text[at] == ',') at = scanner.skipSpace(at + 1);
    }
    if (at >= text.size() || text[at] != '}') return std::nullopt;
    layout.close = at;
    return layout;
}

// The blanks before `at` back to its line's start; empty when `at` shares its line with text.
std::string indentBefore(std::string_view text, std::size_t at) {
    std::size_t start = at;
    while (start > 0 && (text[start - 1] == ' ' || text[start - 1] == '\t')) --start;
    if (start > 0 && text[start - 1] != '\n') return {};
    return std::string(text.substr(start, at - start));
}

// `value` pretty-printed with its later lines moved to `indent`.
std::string valueText(const Json& value, const std::string& indent) {
    std::string dumped = value.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string out;
    for (char c : dumped) {
        out += c;
        if (c == '\n') out += indent;
    }
    return out;
}

}  // namespace

tessik::Result<std::string> setJsonMemberInText(std::string_view text, const std::vector<std::string>& keys,
                                                const nlohmann::ordered_json& value) {
    if (keys.empty()) return Error{"shape", "no member named"};
    Scanner scanner(text);
    std::size_t open = scanner.skipSpace(text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0);
    for (std::size_t level = 0; level < keys.size(); ++level) {
        auto layout = layoutOf(scanner, open, keys[level]);
        if (!layout) return Error{"shape", "not a JSON object"};
        if (layout->found && level + 1 < keys.size()) {
            open = layout->found->valueStart;
            continue;
        }
        // What goes in: the value itself, or the objects still missing around it.
        Json inserted = value;
        for (std::size_t inner = keys.size() - 1; inner > level; --inner) inserted = Json{{keys[inner], inserted}};
        std::string result(text);
        if (layout->found) {
            std::string indent = indentBefore(text, layout->found->keyStart);
            result.replace(layout->found->valueStart, layout->found->valueEnd - layout->found->valueStart,
                           valueText(inserted, indent));
            return result;
        }
        std::string key = Json(keys[level]).dump();
        if (!layout->last) {
            result.insert(layout->open + 1, key + ": " + inserted.dump(-1, ' ', false, Json::error_handler_t::replace));
            return result;
        }
        std::string indent = indentBefore(text, layout->first->keyStart);
        std::string separator = indent.empty() ? ", " : ",\n" + indent;
        result.insert(layout->last->valueEnd, separator + key + ": " + valueText(inserted, indent));
        return result;
    }
    return Error{"shape", "not a JSON object"};
}

}  // namespace varnel
