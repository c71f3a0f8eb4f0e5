#pragma once

#include <string>

namespace simkit::net {

// Why a loading failed: a domain, a code within it, and the text shown to people.
struct UrlError {
    // The domain of the URL loading's own failures; protocol classes may use their own.
    static constexpr char kDomain[] = "simkit.url";

    enum Code : int {
        Cancelled = -999,
        BadUrl = -1000,
        TimedOut = -1001,
        UnsupportedUrl = -1002,
        CannotFindHost = -1003,
        CannotConnectToHost = -1004,
        NetworkConnectionLost = -1005,
        TooManyRedirects = -1007,
        BadServerResponse = -1011,
    };

    // The loading's failure of this code, with its standard text.
    static UrlError loading(Code code);

    std::string domain;
    int code = 0;
    std::string localizedDescription;

    bool operator==(const UrlError&) const = default;
};

}  // namespace simkit::net
