// The one bounded way from outside text to a JSON tree. Besides the nesting limit, a
// document of more values than its reader allows, or whose tree would take more than a
// small multiple of its text (16 times, plus 1 MiB: many tiny values such as
// "[{},{},...]"), is refused before any tree is built, and building moves each member
// once, so time and memory grow linearly with the text and stop at the value limit.

#include "common/JsonCoding.h"

#include <simdjson.h>

#include <cstring>
#include <functional>
#include <string_view>

namespace tessik::json {

namespace {

const Error kTooDeep{"parse", "nested deeper than " + std::to_string(kMaxNestingDepth) + " levels"};
const Error kInvalid{"parse", "not valid JSON"};

const Error kTooLarge{"parse", "the document would build too large a tree"};

Error tooManyValues(std::size_t maxValues) {
    return {"parse", "the document holds more than " + std::to_string(maxValues) + " values"};
}

// What the tree may cost, per document: at most the reader's number of values, and a small
// multiple of the text, so a text of many tiny values ("[{},{},...]") cannot build
// gigabytes. Counted as the tree's own memory: a slot per value, a heap block per
// container and long string, a slot per object member.
class TreeBudget {
public:
    static constexpr std::size_t kBytesPerTextByte = 16;
    static constexpr std::size_t kFloorBytes = 1 << 20;

    TreeBudget(std::size_t textBytes, std::size_t maxValues)
        : left_(kBytesPerTextByte * textBytes + kFloorBytes), valuesLeft_(maxValues) {}

    bool value() { return count() && spend(sizeof(Json)); }
    bool container() { return count() && spend(sizeof(Json) + kBlock); }
    bool string(std::size_t length) { return count() && spend(sizeof(Json) + kBlock + heapPart(length)); }
    bool member(std::size_t keyLength) { return spend(sizeof(std::string) + heapPart(keyLength)); }
    bool exceeded() const { return exceeded_; }
    bool tooManyValues() const { return tooManyValues_; }

private:
    static constexpr std::size_t kBlock = 40;  // a container or string object and its allocation
    static std::size_t heapPart(std::size_t length) { return length > 15 ? length + 1 : 0; }

    bool count() {
        if (valuesLeft_ == 0) tooManyValues_ = exceeded_ = true;
        if (exceeded_) return false;
        --valuesLeft_;
        return true;
    }
    bool spend(std::size_t bytes) {
        if (bytes > left_) exceeded_ = true;
        left_ = exceeded_ ? 0 : left_ - bytes;
        return !exceeded_;
    }

    std::size_t left_;
    std::size_t valuesLeft_;
    bool exceeded_ = false;
    bool tooManyValues_ = false;
};

// Collects the members of one object in their order, then hands them to the tree once. The
// tree's own list holds its keys const, so growing it copies every earlier member deeply;
// and its insertion searches the members already there, which makes a wide object
// quadratic. Here members move, and a repeated key is found through an index once the
// object is wide: an open-addressed table of member positions in one block, so a member
// costs no allocation of its own (a node per member made a wide object several times slower).
class ObjectBuilder {
public:
    void reserve(std::size_t count) { members_.reserve(count); }
    void add(std::string key, Json value) {
        if (Json* existing = find(key)) {
            *existing = std::move(value);
            return;
        }
        members_.emplace_back(std::move(key), std::move(value));
        if (!slots_.empty()) index(members_.size() - 1);
    }
    Json take() {
        Json object = Json::object();
        auto& list = object.get_ref<Json::object_t&>();
        list.reserve(members_.size());
        for (auto& [key, value] : members_) list.emplace_back(std::move(key), std::move(value));
        members_.clear();
        slots_.clear();
        return object;
    }

private:
    static constexpr std::size_t kIndexedMembers = 16;

    Json* find(const std::string& key) {
        if (members_.size() < kIndexedMembers) {
            for (auto& member : members_) {
                if (member.first == key) return &member.second;
            }
            return nullptr;
        }
        // At most half full, counting the member that may come next.
        if (2 * (members_.size() + 1) > slots_.size()) reindex(4 * (members_.size() + 1));
        for (auto slot = home(key);; slot = (slot + 1) & (slots_.size() - 1)) {
            if (slots_[slot] == 0) return nullptr;
            auto& member = members_[slots_[slot] - 1];
            if (member.first == key) return &member.second;
        }
    }
    std::size_t home(std::string_view key) const { return std::hash<std::string_view>{}(key) & (slots_.size() - 1); }
    // Slots hold a member's position plus one; 0 is free.
    void index(std::size_t position) {
        auto slot = home(members_[position].first);
        while (slots_[slot] != 0) slot = (slot + 1) & (slots_.size() - 1);
        slots_[slot] = static_cast<std::uint32_t>(position + 1);
    }
    void reindex(std::size_t atLeast) {
        std::size_t size = 64;
        while (size < atLeast) size *= 2;
        slots_.assign(size, 0);
        for (std::size_t i = 0; i < members_.size(); ++i) index(i);
    }

    std::vector<std::pair<std::string, Json>> members_;
    std::vector<std::uint32_t> slots_;
};

// Whether the tree of `element` fits the budget, walked before anything is built so a
// document that does not fit costs no tree at all. The fast parser has already checked
// the depth, so this recursion and the next are bounded.
bool fits(simdjson::dom::element element, TreeBudget& budget) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT:
        if (!budget.container()) return false;
        for (auto [key, value] : simdjson::dom::object(element)) {
            if (!budget.member(key.size()) || !fits(value, budget)) return false;
        }
        return true;
    case Type::ARRAY:
        if (!budget.container()) return false;
        for (auto value : simdjson::dom::array(element)) {
            if (!fits(value, budget)) return false;
        }
        return true;
    case Type::STRING:
        return budget.string(std::string_view(element).size());
    default:
        return budget.value();
    }
}

Json treeOf(simdjson::dom::element element) {
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::OBJECT: {
        simdjson::dom::object members(element);
        ObjectBuilder object;
        object.reserve(members.size());
        for (auto [key, value] : members) object.add(std::string(key), treeOf(value));
        return object.take();
    }
    case Type::ARRAY: {
        simdjson::dom::array values(element);
        Json array = Json::array();
        array.get_ref<Json::array_t&>().reserve(values.size());
        for (auto value : values) array.push_back(treeOf(value));
        return array;
    }
    case Type::STRING:
        return std::string(std::string_view(element));
    case Type::INT64:
        return std::int64_t(element);
    case Type::UINT64:
        return std::uint64_t(element);
    case Type::DOUBLE:
        return double(element);
    case Type::BOOL:
        return bool(element);
    case Type::NULL_VALUE:
        break;
    }
    return nullptr;
}

// Events of the tree library's own parser, which reads what the fast one refuses (integers
// past 64 bits, kept as floats). It walks without recursion; the depth is checked here.
class DepthLimitedSax : public nlohmann::json_sax<Json> {
public:
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool string(string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool start_object(std::size_t) override { return open(); }
    bool key(string_t&) override { return true; }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    bool tooDeep() const { return tooDeep_; }

protected:
    virtual bool scalar() { return true; }
    virtual bool open() {
        if (depth_ == kMaxNestingDepth) {
            tooDeep_ = true;
            return false;
        }
        ++depth_;
        return true;
    }
    virtual bool close() {
        --depth_;
        return true;
    }
    std::size_t depth() const { return depth_; }

private:
    std::size_t depth_ = 0;
    bool tooDeep_ = false;
};

// Checks a whole text without building anything, and stops at the reader's number of values.
class TextCheck final : public DepthLimitedSax {
public:
    explicit TextCheck(std::size_t maxValues) : valuesLeft_(maxValues) {}

    bool tooManyValues() const { return tooManyValues_; }

private:
    bool scalar() override { return count(); }
    bool open() override { return count() && DepthLimitedSax::open(); }
    bool count() {
        if (valuesLeft_ == 0) {
            tooManyValues_ = true;
            return false;
        }
        --valuesLeft_;
        return true;
    }

    std::size_t valuesLeft_;
    bool tooManyValues_ = false;
};

// Builds the tree from those events, within the same budget.
class TreeBuilder final : public DepthLimitedSax {
public:
    explicit TreeBuilder(TreeBudget& budget) : budget_(budget) {}

    bool null() override { return budget_.value() && put(nullptr); }
    bool boolean(bool value) override { return budget_.value() && put(value); }
    bool number_integer(number_integer_t value) override { return budget_.value() && put(value); }
    bool number_unsigned(number_unsigned_t value) override { return budget_.value() && put(value); }
    bool number_float(number_float_t value, const string_t&) override { return budget_.value() && put(value); }
    bool string(string_t& value) override { return budget_.string(value.size()) && put(std::move(value)); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return budget_.container() && open() && push(true); }
    bool key(string_t& value) override {
        stack_.back().key = std::move(value);
        return budget_.member(stack_.back().key.size());
    }
    bool end_object() override { return pop(); }
    bool start_array(std::size_t) override { return budget_.container() && open() && push(false); }
    bool end_array() override { return pop(); }

    Json take() { return std::move(root_); }

private:
    struct Level {
        bool isObject;
        ObjectBuilder object;
        Json array = Json::array();
        std::string key;
    };

    bool push(bool isObject) {
        stack_.push_back(Level{isObject, {}, Json::array(), {}});
        return true;
    }
    bool pop() {
        Level level = std::move(stack_.back());
        stack_.pop_back();
        close();
        return put(level.isObject ? level.object.take() : std::move(level.array));
    }
    bool put(Json value) {
        if (stack_.empty()) {
            root_ = std::move(value);
        } else if (Level& level = stack_.back(); level.isObject) {
            level.object.add(std::move(level.key), std::move(value));
        } else {
            level.array.push_back(std::move(value));
        }
        return true;
    }

    TreeBudget& budget_;
    std::vector<Level> stack_;
    Json root_;
};

// Reads the number under one key of the outermost object; the last of repeated keys
// counts, as in the tree.
class NumberFinder final : public DepthLimitedSax {
public:
    explicit NumberFinder(std::string_view key) : key_(key) {}

    bool number_integer(number_integer_t value) override { return seen(std::to_string(value)); }
    bool number_unsigned(number_unsigned_t value) override { return seen(std::to_string(value)); }
    bool number_float(number_float_t, const string_t& written) override { return seen(written); }
    bool key(string_t& value) override {
        atKey_ = depth() == 1 && value == key_;
        return true;
    }

    std::optional<std::string> text;

private:
    bool scalar() override { return seen(std::nullopt); }
    bool open() override {
        seen(std::nullopt);
        return DepthLimitedSax::open();
    }
    bool seen(std::optional<std::string> number) {
        if (atKey_) text = std::move(number);
        atKey_ = false;
        return true;
    }

    std::string_view key_;
    bool atKey_ = false;
};

// Calls `visit` with each byte of `text` outside strings until it answers true, and says
// whether it did. A string ends at the first quote not escaped by an odd run of
// backslashes, found by memchr, so a long one costs next to nothing.
template <typename Visit>
bool anyByteOutsideStrings(std::string_view text, Visit visit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '"') {
            if (visit(text[i])) return true;
            continue;
        }
        for (;;) {
            const void* quote = std::memchr(text.data() + i + 1, '"', text.size() - i - 1);
            if (!quote) return false;
            i = static_cast<std::size_t>(static_cast<const char*>(quote) - text.data());
            std::size_t backslashes = 0;
            while (text[i - 1 - backslashes] == '\\') ++backslashes;  // stops at the opening quote
            if (backslashes % 2 == 0) break;
        }
    }
    return false;
}

// Whether `text` surely holds more than `maxValues` values, from one pass over its bytes that
// stops as soon as it knows: every comma outside strings adds a value, and so does every
// opening bracket. Run before the fast parser, which lays out the whole text (several times
// its size) before anything can be counted.
bool surelyHoldsMoreValuesThan(std::string_view text, std::size_t maxValues) {
    std::size_t commas = 0;
    std::size_t containers = 0;
    return anyByteOutsideStrings(text, [&](char c) {
        if (c == ',') return ++commas >= maxValues;
        return (c == '[' || c == '{') && ++containers > maxValues;
    });
}

// Whether brackets outside strings nest deeper than the limit somewhere in `text`: a broken
// text that does is refused for its depth, as the tree library's parser would refuse it.
bool nestsTooDeep(std::string_view text) {
    std::size_t depth = 0;
    return anyByteOutsideStrings(text, [&](char c) {
        if (c == '[' || c == '{') return ++depth > kMaxNestingDepth;
        if ((c == ']' || c == '}') && depth > 0) --depth;
        return false;
    });
}

// Faults the fast parser names that the tree library's parser refuses as well: such a text
// gets no second reading, which costs over ten times more per byte (a 48 MB string with a
// stray control byte: 0.8 s to refuse on the fast parser, 12 s on the second). Left for
// the second reading: numbers (past 64 bits, which the tree keeps as floats) and whatever
// else the fast parser may name.
bool surelyNotJson(simdjson::error_code error) {
    switch (error) {
    case simdjson::TAPE_ERROR:
    case simdjson::STRING_ERROR:
    case simdjson::T_ATOM_ERROR:
    case simdjson::F_ATOM_ERROR:
    case simdjson::N_ATOM_ERROR:
    case simdjson::UTF8_ERROR:
    case simdjson::EMPTY:
    case simdjson::UNESCAPED_CHARS:
    case simdjson::UNCLOSED_STRING:
    case simdjson::INCOMPLETE_ARRAY_OR_OBJECT:
    case simdjson::TRAILING_CONTENT:
        return true;
    default:
        return false;
    }
}

simdjson::dom::parser& fastParser() {
    thread_local simdjson::dom::parser parser = [] {
        simdjson::dom::parser made;
        if (made.allocate(simdjson::SIMDJSON_PADDING, kMaxNestingDepth) != simdjson::SUCCESS) std::abort();
        return made;
    }();
    return parser;
}

}  // namespace

Result<Json> parse(std::string_view text, std::size_t maxValues) {
    // Read as the tree library's parser reads: a leading byte order mark is skipped and the
    // text ends at its first NUL byte. The fast parser refuses both.
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    text = text.substr(0, text.find('\0'));
    if (surelyHoldsMoreValuesThan(text, maxValues)) return tooManyValues(maxValues);
    simdjson::dom::element root;
    auto error = fastParser().parse(simdjson::padded_string(text)).get(root);
    if (error == simdjson::DEPTH_ERROR) return kTooDeep;
    if (surelyNotJson(error)) return nestsTooDeep(text) ? kTooDeep : kInvalid;
    TreeBudget budget(text.size(), maxValues);
    auto overBudget = [&] { return budget.tooManyValues() ? tooManyValues(maxValues) : kTooLarge; };
    if (error == simdjson::SUCCESS) {
        if (!fits(root, budget)) return overBudget();
        return treeOf(root);
    }
    // NOTE: what else the fast parser refuses (numbers past 64 bits, which the tree keeps as
    // floats) gets a second reading, bounded in the same way. That reading first
    // checks the whole text without building anything: a text of many tiny values that is
    // broken near its end would otherwise build them all for nothing.
    TextCheck check(maxValues);
    if (!Json::sax_parse(text, &check)) {
        if (check.tooDeep()) return kTooDeep;
        return check.tooManyValues() ? tooManyValues(maxValues) : kInvalid;
    }
    TreeBuilder builder(budget);
    if (Json::sax_parse(text, &builder)) return builder.take();
    if (budget.exceeded()) return overBudget();
    return builder.tooDeep() ? kTooDeep : kInvalid;
}

std::optional<std::string> numberText(std::string_view text, std::string_view key) {
    NumberFinder finder(key);
    Json::sax_parse(text, &finder);
    return finder.text;
}

}  // namespace tessik::json
