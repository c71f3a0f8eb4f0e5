/*
 * Keeps secrets in the desktop keychain and falls back to another store when that fails. read(),
 * write() and erase() each run one keychain job through finish(), which makes the asynchronous job
 * look like a blocking call, and reduce the outcome to an Answer. The public methods act on that
 * Answer: a missing entry leaves the keychain in use, while a failed read, save or removal clears
 * useKeychain_, which nothing here sets again, so later calls go straight to the fallback.
 */
#include "adapters/KeychainSecretStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QTimer>

#include <cstdlib>

namespace varnel {

namespace {

// Runs a keychain job to its end or the time-out; false when it never finished.
bool finish(QKeychain::Job& job, std::chrono::milliseconds timeout) {
    bool finished = false;
    QEventLoop loop;
    // The loop is the connection's context, so a job ending after the time-out cannot reach these
    // locals once they are gone.
    QObject::connect(&job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    // Ends the wait without setting `finished`, which is how the caller tells a time-out; with the
    // default it fires after 5000 ms.
    QTimer::singleShot(static_cast<int>(timeout.count()), &loop, &QEventLoop::quit);
    job.start();
    // The job may finish inside start(), and a quit() before exec() has no effect, so entering the
    // loop then would wait out the whole time-out. While it runs, other events are handled, so
    // code elsewhere can run before this returns.
    if (!finished) loop.exec();
    return finished;
}

void prepare(QKeychain::Job& job) {
    // The jobs are locals of the callers, so they must not delete themselves.
    job.setAutoDelete(false);
    // Never QtKeychain's own plain-text fallback: ours is the private file.
    job.setInsecureFallback(false);
}

}  // namespace

KeychainSecretStore::KeychainSecretStore(std::unique_ptr<SecretStore> fallback, bool useKeychain,
                                         std::chrono::milliseconds timeout)
    : fallback_(std::move(fallback)), useKeychain_(useKeychain), timeout_(timeout) {}

bool KeychainSecretStore::sessionBusPresent() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // A variable that is set but empty counts as no bus.
    return bus && *bus;
}

KeychainSecretStore::Answer KeychainSecretStore::read(const std::string& name, std::string& value) const {
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    prepare(job);
    job.setKey(QString::fromStdString(name));
    // Checked before error(), which says nothing useful about a job that has not finished.
    if (!finish(job, timeout_)) return Answer::failed;
    if (job.error() == QKeychain::EntryNotFound) return Answer::notFound;
    if (job.error() != QKeychain::NoError) return Answer::failed;
    value = job.textData().toStdString();
    return Answer::ok;
}

KeychainSecretStore::Answer KeychainSecretStore::write(const std::string& name, const std::string& value) const {
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    prepare(job);
    job.setKey(QString::fromStdString(name));
    job.setTextData(QString::fromStdString(value));
    if (!finish(job, timeout_) || job.error() != QKeychain::NoError) return Answer::failed;
    return Answer::ok;
}

KeychainSecretStore::Answer KeychainSecretStore::erase(const std::string& name) const {
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    prepare(job);
    job.setKey(QString::fromStdString(name));
    if (!finish(job, timeout_)) return Answer::failed;
    // Kept apart from a failure, so removing a secret that was never in the keychain does not
    // switch the keychain off.
    if (job.error() == QKeychain::EntryNotFound) return Answer::notFound;
    return job.error() == QKeychain::NoError ? Answer::ok : Answer::failed;
}

std::optional<std::string> KeychainSecretStore::secret(const std::string& name) const {
    if (useKeychain_) {
        std::string value;
        switch (read(name, value)) {
            case Answer::ok: return value;
            case Answer::notFound: break;
            // Switching off here spares later calls the same wait; the flag is mutable because
            // this method is const.
            case Answer::failed: useKeychain_ = false; break;
        }
    }
    auto stored = fallback_->secret(name);
    // Moved into the keychain once it takes it, so the file keeps no copy.
    if (stored && useKeychain_ && write(name, *stored) == Answer::ok) fallback_->removeSecret(name);
    return stored;
}

tessik::Result<void> KeychainSecretStore::setSecret(const std::string& name, const std::string& value) {
    if (useKeychain_) {
        if (write(name, value) == Answer::ok) {
            // Drops an older copy, which secret() would otherwise find once the keychain is no
            // longer used.
            fallback_->removeSecret(name);
            return {};
        }
        useKeychain_ = false;
    }
    return fallback_->setSecret(name, value);
}

void KeychainSecretStore::removeSecret(const std::string& name) {
    if (useKeychain_ && erase(name) == Answer::failed) useKeychain_ = false;
    // Done whatever the keychain answered, since the secret may be in either store.
    fallback_->removeSecret(name);
}

}  // namespace varnel
