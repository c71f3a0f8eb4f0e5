#pragma once

// The texts the probe's replies are turned into. Pure functions of the reply's payload
// bytes; the client applies the screen and image they carry.

#include "common/Base64.h"

#include <optional>
#include <string>
#include <string_view>

namespace tessik::client {

struct FormattedReply {
    std::string text;
    // The screen the reply names, when it becomes the current screen.
    std::optional<std::string> screen;
    // A screenshot's PNG as Base64 text.
    std::optional<std::string> imageBase64;
};

FormattedReply formatSnapshotResponse(std::string_view payload);
FormattedReply formatScreenshotResponse(std::string_view payload);
FormattedReply formatFindResponse(std::string_view payload);
FormattedReply formatScreenTextResponse(std::string_view payload);
FormattedReply formatPerfSnapshotResponse(std::string_view payload);
FormattedReply formatAccessibilityAuditResponse(std::string_view payload);
FormattedReply formatWebViewConsoleResponse(std::string_view payload);
FormattedReply formatInputResponse(std::string_view payload);
// No text is made of the page: the html is kept as it came.
FormattedReply formatScreenHTMLResponse(std::string_view payload);

inline std::string_view textOf(const Bytes& payload) {
    return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

}  // namespace tessik::client
