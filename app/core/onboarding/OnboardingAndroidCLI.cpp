// The onboarding's Android CLI card: which form it shows, the install (asked once on its own
// when adb is there) with its status lines, and the manual command to copy.

#include "core/onboarding/OnboardingModel.h"
#include "core/onboarding/OnboardingModelInternal.h"

#include <atomic>

namespace varnel {

namespace {

using CLIResultKind = Devices::AndroidCLIInstallResult::Kind;

// Two kinds count as success, ready and installed; every other kind ends with a message on the
// card.
bool isSuccess(const Devices::AndroidCLIInstallResult& result) {
    return result.kind == CLIResultKind::ready || result.kind == CLIResultKind::installed;
}

}  // namespace

// The order of the checks matters. A status text is also present while an install runs, so
// installing must be tested before failed; only a text left over after the run means failure. A
// CLI that is present beats both.
AndroidCLICardForm OnboardingModel::androidCLICardForm() const {
    if (fields_.hasAndroidCLI) return AndroidCLICardForm::ready;
    if (fields_.isInstallingAndroidCLI) return AndroidCLICardForm::installing;
    if (fields_.androidCLIStatus) return AndroidCLICardForm::failed;
    return AndroidCLICardForm::install;
}

// An empty result means the installer can run on this host.
std::string OnboardingModel::installerUnavailableReason() const {
    return canInstallAndroidCLI() ? "" : kNoInstallerHostMessage;
}

std::string OnboardingModel::androidCLIInstallHint() const {
    if (!canInstallAndroidCLI()) return kNoInstallerHostMessage;
    return fields_.androidCLIDeclined ? kDeclinedInstallHint : kAutoInstallingHint;
}

// Unlike the automatic path, this one ignores whether an attempt was already made, so a user can
// retry after a failure or a refusal.
void OnboardingModel::installAndroidCLI() {
    if (fields_.isInstallingAndroidCLI || !canInstallAndroidCLI()) return;
    startAndroidCLIInstall();
}

void OnboardingModel::autoInstallAndroidCLIIfNeeded() {
    if (fields_.didAutoTryAndroidCLI || fields_.hasAndroidCLI || fields_.isInstallingAndroidCLI) return;
    // Leaving here does not mark the attempt as made, so a later call can still install once adb
    // has appeared.
    if (!canInstallAndroidCLI() || !services_.isADBAvailable()) return;
    // Set before the install starts and not reset here, so a refused or failed install is not
    // started again by the next device refresh.
    assignAndTell(fields_.didAutoTryAndroidCLI, true, changed, OnboardingField::didAutoTryAndroidCLI);
    startAndroidCLIInstall();
}

void OnboardingModel::startAndroidCLIInstall() {
    assignAndTell(fields_.isInstallingAndroidCLI, true, changed, OnboardingField::isInstallingAndroidCLI);
    // Replaces the message of an earlier failure, which would otherwise stay up during the new
    // run.
    assignAndTell(fields_.androidCLIStatus, std::optional<std::string>(kStartingInstall), changed,
                  OnboardingField::androidCLIStatus);
    // Numbers this run, so that status lines and results of an earlier one can be told apart and
    // dropped.
    auto install = androidInstall_.next();
    auto alive = lifetime_.guard();
    Executor& executor = services_.executor;
    // Status texts travel through the executor in order; one arriving after the outcome of
    // its install is dropped, so it never hides a failure.
    auto onStatus = [this, alive, install, &executor](const std::string& text) {
        // The model is touched only inside the posted task, which first checks that it still
        // exists.
        executor.post([this, alive, install, text] {
            if (!alive || !androidInstall_.isCurrent(install) || !fields_.isInstallingAndroidCLI) return;
            assignAndTell(fields_.androidCLIStatus, std::optional<std::string>(text), changed,
                          OnboardingField::androidCLIStatus);
        });
    };
    // Shared between the consent callback and the completion, which outlive this function; atomic
    // because the two may run on different threads.
    auto declined = std::make_shared<std::atomic<bool>>(false);
    Devices::Consent ask = [consent = services_.consent, declined](const Devices::ConsentRequest& request) {
        // Without a consent function the answer is no, so nothing is installed unasked.
        bool yes = consent && consent(request);
        if (!yes) *declined = true;
        return yes;
    };
    // Captures copies of the service functions, so the job itself does not read the model's
    // services.
    inBackground([run = services_.installAndroidCLI, ask, onStatus] { return run(ask, onStatus); },
                 [this, install, declined](Devices::AndroidCLIInstallResult result) {
                     if (!androidInstall_.isCurrent(install)) return;
                     assignAndTell(fields_.isInstallingAndroidCLI, false, changed,
                                   OnboardingField::isInstallingAndroidCLI);
                     // Written after every current run, so agreeing on a second try clears an
                     // earlier refusal.
                     assignAndTell(fields_.androidCLIDeclined, declined->load(), changed,
                                   OnboardingField::androidCLIDeclined);
                     if (*declined) {
                         // Nothing was downloaded: the install row stays and asks again.
                         assignAndTell(fields_.androidCLIStatus, std::optional<std::string>(), changed,
                                       OnboardingField::androidCLIStatus);
                         return;
                     }
                     bool success = isSuccess(result);
                     assignAndTell(fields_.hasAndroidCLI, success, changed, OnboardingField::hasAndroidCLI);
                     // Success clears the text; failure keeps the user message, and that remaining
                     // text is what turns the card to its failed form.
                     assignAndTell(
                         fields_.androidCLIStatus,
                         success ? std::optional<std::string>() : std::optional<std::string>(result.userMessage()),
                         changed, OnboardingField::androidCLIStatus);
                 },
                 JobKind::lengthy);
}

std::string OnboardingModel::androidCLIInstallCommand() const {
    // The qualifier is needed: the member of the same name hides the free function.
    return varnel::androidCLIInstallCommand(services_.androidCLIInstallerHost, services_.machine);
}

void OnboardingModel::copyAndroidCLIInstallCommand() {
    std::string command = androidCLIInstallCommand();
    // With no command for this host the clipboard keeps what it held.
    if (command.empty() || !services_.clipboard) return;
    services_.clipboard->setText(command);
}

}  // namespace varnel
