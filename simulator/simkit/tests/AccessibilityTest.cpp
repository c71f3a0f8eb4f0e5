/*
 * Checks what simkit's views and controls report to accessibility. The first test builds one
 * object of each kind, puts it into a known state and compares four getters with a table of
 * expected defaults. The second sets the same properties by hand and expects those values back
 * unchanged. The last activates a table cell through accessibility and follows the call to the
 * table's selection handler.
 */
#include "simkit/Controls.h"
#include "simkit/ImageView.h"
#include "simkit/ScrollView.h"
#include "simkit/TextInput.h"

#include <gtest/gtest.h>

namespace simkit {
namespace {

TEST(AccessibilityTest, EachControlHasItsDefaults)
{
    auto button = Button::create("Sign In");
    auto disabled = Button::create("Pay");
    disabled->setEnabled(false);
    auto label = Label::create("Welcome");
    auto emptyLabel = Label::create("");
    auto field = TextField::create("Email");
    field->setText("a@b.c");
    auto secure = TextField::create("Password");
    secure->setSecureTextEntry(true);
    // This text is eight characters but ten bytes in UTF-8, so the eight bullets expected below
    // prove that masking counts characters and not bytes.
    secure->setText("pässwörd");
    auto toggle = Switch::create();
    toggle->setOn(true);
    auto slider = Slider::create();
    slider->setValue(0.5);
    auto image = ImageView::create(Image {"logo"});
    auto cell = TableViewCell::create("Coffee Mug", "$12.00");
    auto plain = View::create();

    struct Case {
        const char* name;
        std::shared_ptr<Object> object;
        bool isElement;
        std::optional<std::string> label;
        std::optional<std::string> value;
        AccessibilityTraits traits;
    };
    // An absent label or value is nullopt, which differs from an empty string. The label with no
    // text shows the distinction: it has no accessibility label and is not an element, yet it
    // keeps its static text trait.
    const Case cases[] = {
        {"button", button, true, "Sign In", std::nullopt, traits::kButton},
        {"disabled button", disabled, true, "Pay", std::nullopt, traits::kButton | traits::kNotEnabled},
        {"label", label, true, "Welcome", std::nullopt, traits::kStaticText},
        {"empty label", emptyLabel, false, std::nullopt, std::nullopt, traits::kStaticText},
        {"text field", field, true, "Email", "a@b.c", traits::kNone},
        {"secure field hides each character", secure, true, "Password", "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022", traits::kNone},
        {"switch", toggle, true, std::nullopt, "1", traits::kButton},
        {"slider", slider, true, std::nullopt, "50%", traits::kAdjustable},
        {"image", image, false, std::nullopt, std::nullopt, traits::kImage},
        {"cell", cell, true, "Coffee Mug, $12.00", std::nullopt, traits::kButton},
        {"plain view", plain, false, std::nullopt, std::nullopt, traits::kNone},
    };
    for (auto& c : cases) {
        // One loop checks every row, so the case name is what tells a reader of a failure which
        // object broke.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.object->isAccessibilityElement(), c.isElement);
        EXPECT_EQ(c.object->accessibilityLabel(), c.label);
        EXPECT_EQ(c.object->accessibilityValue(), c.value);
        EXPECT_EQ(c.object->accessibilityTraits(), c.traits);
    }
}

TEST(AccessibilityTest, ValuesTheAppSetsWinOverDefaults)
{
    auto button = Button::create("Sign In");
    button->setAccessibilityLabel("Log in to your account");
    // Traits that are set replace the default instead of adding to it: the result has to equal
    // kLink exactly, with no kButton bit left over.
    button->setAccessibilityTraits(traits::kLink);
    button->setIsAccessibilityElement(false);
    button->setAccessibilityIdentifier("login.submit");
    EXPECT_EQ(button->accessibilityLabel(), "Log in to your account");
    EXPECT_EQ(button->accessibilityTraits(), traits::kLink);
    EXPECT_FALSE(button->isAccessibilityElement());
    EXPECT_EQ(button->accessibilityIdentifier(), "login.submit");

    // An empty label is a label, not an absent one.
    button->setAccessibilityLabel("");
    EXPECT_EQ(button->accessibilityLabel(), "");
}

TEST(AccessibilityTest, ActivatingACellSelectsItsRow)
{
    auto table = TableView::create({0, 0, 390, 400});
    // No row is numbered -1, so a selection that never arrives cannot pass for row 0.
    long selected = -1;
    table->setOnSelectRow([&](TableView&, long row) { selected = row; });
    table->setRows(3, [](long row) { return TableViewCell::create("Row " + std::to_string(row)); });
    // With three rows the valid indexes are 0 to 2, so this is the last cell. The activation has
    // to travel from the cell to its table, whose handler receives the row number.
    EXPECT_TRUE(table->cellForRow(2)->accessibilityActivate());
    EXPECT_EQ(selected, 2);
    // A button with no action attached has nothing to perform and says so by returning false.
    EXPECT_FALSE(Button::create("x")->accessibilityActivate());
}

}  // namespace
}  // namespace simkit
