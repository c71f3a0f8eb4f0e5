/*
 * Builds the sign-in form and runs the sign-in. The button and the password field's return key
 * both lead to submit(), which checks for empty fields, calls the shop API and waits for its
 * callback. A failure shows its text in the error label; a success stores the account name in the
 * shared context and opens the main interface.
 */
#include "Screens.h"

namespace sampleapp {

using namespace simkit;

void LoginViewController::viewDidLoad()
{
    auto& root = view();
    double width = root->bounds().width();

    auto heading = Label::create("Welcome back", {24, 40, width - 48, 40});
    heading->setFont({28, Font::Weight::Bold});
    heading->setAccessibilityTraits(traits::kHeader | traits::kStaticText);
    root->addSubview(heading);

    email_ = TextField::create("Email", {24, 110, width - 48, 44});
    email_->setAccessibilityIdentifier("login.email");
    password_ = TextField::create("Password", {24, 170, width - 48, 44});
    password_->setSecureTextEntry(true);
    password_->setAccessibilityIdentifier("login.password");
    password_->addAction(events::kEditingDidEndOnExit, [this](Control&) { submit(); });
    // Return in the email field moves on to the password instead of submitting a half-filled form.
    email_->addAction(events::kEditingDidEndOnExit, [this](Control&) { password_->becomeFirstResponder(); });

    signIn_ = Button::create("Sign In", {24, 240, width - 48, 50});
    signIn_->setAccessibilityIdentifier("login.signIn");
    signIn_->setBackgroundColor(Color::systemBlue());
    signIn_->setTitleColor(Color::white());
    signIn_->layer()->cornerRadius = 10;
    signIn_->addAction(events::kTouchUpInside, [this](Control&) { submit(); });

    error_ = Label::create("", {24, 300, width - 48, 24});
    error_->setTextColor(Color::systemRed());
    error_->setAccessibilityIdentifier("login.error");
    // Hidden until submit() has an error to show, and hidden again after a successful sign-in.
    error_->setHidden(true);

    for (auto& v : std::initializer_list<std::shared_ptr<View>> {email_, password_, signIn_, error_})
        root->addSubview(v);
}

void LoginViewController::submit()
{
    if (email_->text().empty() || password_->text().empty()) {
        error_->setText("Enter your email and password");
        error_->setHidden(false);
        logLine("WARN", "Auth", "sign-in attempted with empty fields");
        return;
    }
    // The button stays disabled while the request runs; the callback enables it again before
    // looking at the result, so a failed attempt can be repeated.
    signIn_->setEnabled(false);
    email_->resignFirstResponder();
    password_->resignFirstResponder();
    logLine("INFO", "Auth", "signing in " + email_->text());
    context_.api->signIn(email_->text(), password_->text(), [this](tessik::Result<std::string> result) {
        signIn_->setEnabled(true);
        if (!result) {
            error_->setText(result.error().message);
            error_->setHidden(false);
            logLine("ERROR", "Auth", "sign-in failed: " + result.error().message);
            return;
        }
        error_->setHidden(true);
        // The name is stored before the main interface opens, so its screens can read it from the
        // start.
        context_.accountName = *result;
        logLine("INFO", "Auth", "signed in as " + *result);
        context_.showMainInterface();
    });
}

}  // namespace sampleapp
