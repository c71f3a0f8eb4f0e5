/*
 * Checks the text that `screenHtml` makes from a screen name and a list of scanned elements: the
 * tag chosen for an element, its id and centre, the escaping and the length limits. The elements
 * are built by hand, so neither a window nor the scanner takes part and the list order is the
 * document order. The table tests pass one element at a time through `lineFor`, which strips the
 * title and the closing tag, and compare the remaining line exactly.
 */
#include "views/ScreenHtml.h"

#include <gtest/gtest.h>

namespace tessik::probe {
namespace {

using Element = ProbeAccessibilityScanner::Element;

// The flags are given apart from the type, so that a case can combine the type "Other" with either
// flag or with both.
Element element(std::string label, std::string type, simkit::Rect frame, std::optional<std::string> value = std::nullopt,
                bool isButton = false, bool isTextField = false) {
    return Element{std::move(label), std::move(type), frame, std::move(value), 0, isButton, isTextField};
}

// The one element line of a document of one element.
std::string lineFor(const Element& e) {
    auto html = screenHtml("S", {e});
    // The line lies between the first and the last newline, which holds only for a document with
    // an element in it. An empty one has a single newline, and the closing tag would come back
    // instead.
    auto start = html.find('\n') + 1;
    return html.substr(start, html.rfind('\n') - start);
}

// Ids count from 1 in list order, and an empty list leaves title and end on neighbouring lines.
// The centre of the button is 20 + 335 / 2 = 187.5, cut to 187, and 100 + 44 / 2 = 122.
TEST(ScreenHtml, OneLinePerElementBetweenTitleAndEnd) {
    EXPECT_EQ(screenHtml("Login", {element("Sign in", "Button", {20, 100, 335, 44})}),
              "<html><title>Login</title>\n"
              "<button id=1 c=\"187,122\">Sign in</button>\n"
              "</html>");
    EXPECT_EQ(screenHtml("Empty", {}), "<html><title>Empty</title>\n</html>");
    auto two = screenHtml("Two", {element("A", "StaticText", {0, 0, 10, 10}), element("B", "StaticText", {0, 20, 10, 10})});
    EXPECT_NE(two.find("<p id=1 c=\"5,5\">A</p>\n<p id=2 c=\"5,25\">B</p>\n</html>"), std::string::npos) << two;
}

TEST(ScreenHtml, TagsByKindAndValuesOnlyOnButtonsAndInputs) {
    const simkit::Rect frame{-10, 0, 5, 20.8};  // centre (-7.5, 10.4): truncated toward zero
    // A known type decides the tag by itself. The flags count for "Other", where the text field is
    // looked at before the button, and with neither flag the element becomes a span. An absent
    // value leaves out `v`, but an empty one is written as `v=""`, so a blank field can be told
    // from one that reports no value. Links, images, text and spans drop the value.
    struct Case {
        const char* name;
        Element element;
        const char* line;
    } kCases[] = {
        {"button with value", element("Go", "Button", frame, "on"), "<button id=1 c=\"-7,10\" v=\"on\">Go</button>"},
        {"link drops its value", element("Docs", "Link", frame, "x"), "<a id=1 c=\"-7,10\">Docs</a>"},
        {"image", element("Logo", "Image", frame, "x"), "<img id=1 c=\"-7,10\" alt=\"Logo\">"},
        {"header", element("Title", "Header", frame), "<h2 id=1 c=\"-7,10\">Title</h2>"},
        {"search field", element("Search", "SearchField", frame, ""), "<input id=1 c=\"-7,10\" v=\"\" placeholder=\"Search\">"},
        {"slider", element("Volume", "Slider", frame, "50%"),
         "<input type=range id=1 c=\"-7,10\" v=\"50%\" label=\"Volume\">"},
        {"tab bar", element("Tabs", "TabBar", frame), "<nav id=1 c=\"-7,10\">Tabs</nav>"},
        {"static text", element("Hello", "StaticText", frame, "x"), "<p id=1 c=\"-7,10\">Hello</p>"},
        {"other text field", element("Email", "Other", frame, "a@b", false, true),
         "<input id=1 c=\"-7,10\" v=\"a@b\" placeholder=\"Email\">"},
        {"other button", element("Row", "Other", frame, std::nullopt, true), "<button id=1 c=\"-7,10\">Row</button>"},
        {"field wins over button", element("Both", "Other", frame, std::nullopt, true, true),
         "<input id=1 c=\"-7,10\" placeholder=\"Both\">"},
        {"anything else", element("Card", "Other", frame, "x"), "<span id=1 c=\"-7,10\">Card</span>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineFor(c.element), c.line);
    }
}

// Lengths are counted in characters as a reader sees them, not in bytes or code points, so a cut
// never parts a letter from its accent.
TEST(ScreenHtml, EscapesAndCutsByCharacters) {
    const simkit::Rect frame{0, 0, 10, 10};
    const std::string e = "\u00e9";            // one character, two bytes
    const std::string accent = "e\u0301";      // one character, two code points
    // With this as its last character, `sixty` has 60 characters but 61 code points and 62 bytes.
    // It must stay whole, which a limit on either of the other counts would prevent.
    std::string sixty(59, 'a');
    sixty += accent;
    // One character over the limit: 57 are kept and three dots added, so the result is 60 long
    // again.
    std::string sixtyOne = sixty + "b";
    // 29 letters and the two-byte é make exactly 30 characters, so the cut falls right after the é
    // and only "tail" is lost.
    std::string longValue(29, 'v');
    longValue += e + "tail";
    // The cut must come before the escaping. A value of 29 letters and "&&" is cut to 30
    // characters, and the one & left then becomes a whole `&amp;`; in the other order the entity
    // itself would be cut. Labels are plain text, so `&amp;` in a label gets its & escaped like
    // any other.
    struct Case {
        const char* name;
        Element element;
        std::string line;
    } kCases[] = {
        {"entities in order", element("Tom & Jerry's <b>", "StaticText", frame), "<p id=1 c=\"5,5\">Tom &amp; Jerry's &lt;b&gt;</p>"},
        {"quotes in attributes", element("say \"hi\"", "Image", frame), "<img id=1 c=\"5,5\" alt=\"say &quot;hi&quot;\">"},
        {"an entity already there is escaped again", element("&amp;", "StaticText", frame), "<p id=1 c=\"5,5\">&amp;amp;</p>"},
        {"sixty characters stay whole", element(sixty, "StaticText", frame), "<p id=1 c=\"5,5\">" + sixty + "</p>"},
        {"sixty-one become 57 and dots", element(sixtyOne, "StaticText", frame),
         "<p id=1 c=\"5,5\">" + std::string(57, 'a') + "...</p>"},
        {"value cut to 30 characters without dots", element("V", "Button", frame, longValue),
         "<button id=1 c=\"5,5\" v=\"" + std::string(29, 'v') + e + "\">V</button>"},
        {"value escaped after the cut", element("V", "Button", frame, std::string(29, 'v') + "&&"),
         "<button id=1 c=\"5,5\" v=\"" + std::string(29, 'v') + "&amp;\">V</button>"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lineFor(c.element), c.line);
    }
    EXPECT_EQ(screenHtml("A \"quoted\" <screen>", {}), "<html><title>A &quot;quoted&quot; &lt;screen&gt;</title>\n</html>");
}

// Converting a double that does not fit an integer is undefined in C++, so the centre has to be
// checked first. Here x is clamped to the largest 64-bit value and the NaN y becomes 0, and the
// element keeps its line.
TEST(ScreenHtml, StrangeFramesDoNotStopTheDocument) {
    double huge = 1e300;
    auto html = screenHtml("S", {element("Far", "StaticText", {huge, std::nan(""), 10, 10})});
    EXPECT_EQ(html, "<html><title>S</title>\n<p id=1 c=\"9223372036854775807,0\">Far</p>\n</html>");
}

}  // namespace
}  // namespace tessik::probe
