/*
 * Parses the address strictly and hands it to the desktop; a malformed one returns false unopened.
 */
#include "adapters/QtUrlOpener.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace varnel {

bool QtUrlOpener::open(const std::string& url) {
    QUrl address(QString::fromStdString(url), QUrl::StrictMode);
    return address.isValid() && QDesktopServices::openUrl(address);
}

}  // namespace varnel
