/*
 * Converts between JSON values and XML property lists, and runs the one plutil command line built
 * on the reading half. Writing walks the value recursively and appends to a single string. Reading
 * moves a shared cursor through the text: each helper consumes what it recognises and leaves the
 * cursor behind it, so the order of calls decides what is read. The first error ends the parse and
 * is handed up through the recursion.
 */
#include "Plist.h"

#include <cctype>
#include <istream>
#include <iterator>
#include <ostream>

namespace simkit::tools {

using tessik::json::Json;

namespace {

// Bounds the recursion in element, so that deeply nested input gives an error instead of
// exhausting the stack.
constexpr std::size_t kMaxDepth = 512;

// Quotes can stay as they are, because this text is placed only between tags and not in
// attributes.
std::string escaped(const std::string& text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

void write(const Json& value, std::string& out)
{
    if (value.is_object()) {
        out += "<dict>";
        for (auto it = value.begin(); it != value.end(); ++it) {
            out += "<key>" + escaped(it.key()) + "</key>";
            write(it.value(), out);
        }
        out += "</dict>";
    } else if (value.is_array()) {
        out += "<array>";
        for (const auto& item : value)
            write(item, out);
        out += "</array>";
    } else if (value.is_boolean()) {
        out += value.get<bool>() ? "<true/>" : "<false/>";
    } else if (value.is_number_integer()) {
        // Integers must be tested before numbers in general: is_number is true for them too and
        // would write them as <real>.
        out += "<integer>" + value.dump() + "</integer>";
    } else if (value.is_number()) {
        out += "<real>" + value.dump() + "</real>";
    } else if (value.is_string()) {
        out += "<string>" + escaped(value.get<std::string>()) + "</string>";
    }
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    tessik::Result<Json> document()
    {
        // Searching for the root tag skips the XML declaration and a DOCTYPE, and the next search
        // passes over the tag's attributes. Text after </plist> is not looked at.
        auto plist = text_.find("<plist");
        if (plist == std::string_view::npos)
            return fail("no <plist> element");
        at_ = text_.find('>', plist);
        if (at_ == std::string_view::npos)
            return fail("unterminated <plist>");
        ++at_;
        auto value = element(0);
        if (!value)
            return value;
        if (nextTag() != "/plist")
            return fail("expected </plist>");
        return value;
    }

private:
    tessik::Error fail(const std::string& why) const { return {"plist", why}; }

    void skipSpace()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }

    // The next tag's name ("dict", "/dict", "true/"), past its ">".
    std::string nextTag()
    {
        skipSpace();
        // An empty result stands for plain text, the end of the input or a tag without ">"; the
        // callers accept none of these and turn it into an error. Attributes stay part of the
        // name, so <dict id="1"> is not taken for a dict.
        if (at_ >= text_.size() || text_[at_] != '<')
            return {};
        auto end = text_.find('>', at_);
        if (end == std::string_view::npos)
            return {};
        std::string tag(text_.substr(at_ + 1, end - at_ - 1));
        at_ = end + 1;
        return tag;
    }

    tessik::Result<std::string> textUntil(const std::string& closing)
    {
        auto end = text_.find("</" + closing + ">", at_);
        if (end == std::string_view::npos)
            return fail("unterminated <" + closing + ">");
        std::string raw(text_.substr(at_, end - at_));
        // The 3 stands for "</" and ">": for "key" the closing tag "</key>" has 3 + 3 characters.
        at_ = end + closing.size() + 3;
        std::string out;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '&') {
                out += raw[i];
                continue;
            }
            // Each entity is decoded once and the scan goes on after its semicolon, so "&amp;lt;"
            // becomes "&lt;" and not "<". Numeric references such as "&#65;" and an "&" without a
            // semicolon are errors.
            auto semicolon = raw.find(';', i);
            std::string entity = semicolon == std::string::npos ? "" : raw.substr(i, semicolon - i + 1);
            if (entity == "&amp;") out += '&';
            else if (entity == "&lt;") out += '<';
            else if (entity == "&gt;") out += '>';
            else if (entity == "&quot;") out += '"';
            else if (entity == "&apos;") out += '\'';
            else return fail("unknown entity");
            i = semicolon;
        }
        return out;
    }

    // Reads one value, starting before its opening tag and ending after its closing one. document
    // calls it with depth 0, and containers call it for their children with one more.
    tessik::Result<Json> element(std::size_t depth)
    {
        if (depth > kMaxDepth)
            return fail("nested too deeply");
        std::string tag = nextTag();
        if (tag == "dict" || tag == "array") {
            Json container = tag == "dict" ? Json::object() : Json::array();
            while (true) {
                auto mark = at_;
                std::string next = nextTag();
                if (next == "/" + tag)
                    return container;
                if (tag == "dict") {
                    if (next != "key")
                        return fail("expected <key>");
                    auto key = textUntil("key");
                    if (!key)
                        return key.error();
                    auto value = element(depth + 1);
                    if (!value)
                        return value;
                    // A key that appears twice keeps its last value.
                    container[*key] = std::move(*value);
                } else {
                    // The item's tag was already consumed to test for </array>, so the cursor goes
                    // back and element reads it again. A dict needs no such step, because <key> is
                    // separate from the value's own tag.
                    at_ = mark;
                    auto value = element(depth + 1);
                    if (!value)
                        return value;
                    container.push_back(std::move(*value));
                }
            }
        }
        if (tag == "dict/")
            return Json::object();
        if (tag == "array/")
            return Json::array();
        if (tag == "true/" || tag == "false/")
            return Json(tag == "true/");
        if (tag == "string" || tag == "integer" || tag == "real") {
            auto text = textUntil(tag);
            if (!text)
                return text.error();
            if (tag == "string")
                return Json(*text);
            // The JSON parser reads the number, so its syntax applies: "+5" and "0x1f" are
            // refused. The type test is needed because a word such as "true" also parses.
            Json number = Json::parse(*text, nullptr, false);
            if (number.is_discarded() || !number.is_number())
                return fail("bad number");
            return number;
        }
        return fail("unexpected <" + tag + ">");
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

}  // namespace

std::string toXmlPlist(const Json& value)
{
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    write(value, out);
    return out + "\n</plist>\n";
}

// The text has to live only for this call, since strings in the result are copies.
tessik::Result<Json> fromXmlPlist(std::string_view text) { return Reader(text).document(); }

int runPlutil(const std::vector<std::string>& arguments, std::istream& in, std::ostream& out, std::ostream& err)
{
    // Only this exact order is accepted; the first "-" is the output named by -o and the second is
    // the input.
    const std::vector<std::string> supported = {"-convert", "json", "-o", "-", "-"};
    if (arguments != supported) {
        err << "usage: plutil -convert json -o - -\n";
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto value = fromXmlPlist(text);
    if (!value) {
        err << "<stdin>: Property List error: " << value.error().message << '\n';
        return 1;
    }
    // The default handling would throw on a string that is not valid UTF-8; this one puts a
    // replacement character in place of the bad bytes.
    out << value->dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
    return 0;
}

}  // namespace simkit::tools
