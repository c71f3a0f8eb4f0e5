/*
 * Builds the error value for a failed load by pairing a numeric code with the shared domain and a
 * fixed message text.
 */
#include "simkit/net/UrlError.h"

namespace simkit::net {

UrlError UrlError::loading(Code code)
{
    // Kept for a code that matches no case below, so the error has a message whatever code is
    // passed.
    const char* text = "The operation couldn’t be completed.";
    switch (code) {
    case Cancelled: text = "cancelled"; break;
    case BadUrl: text = "bad URL"; break;
    case TimedOut: text = "The request timed out."; break;
    case UnsupportedUrl: text = "unsupported URL"; break;
    case CannotFindHost: text = "A server with the specified hostname could not be found."; break;
    case CannotConnectToHost: text = "Could not connect to the server."; break;
    case NetworkConnectionLost: text = "The network connection was lost."; break;
    case TooManyRedirects: text = "too many HTTP redirects"; break;
    case BadServerResponse: text = "The server responded with an invalid answer."; break;
    }
    return UrlError {kDomain, code, text};
}

}  // namespace simkit::net
