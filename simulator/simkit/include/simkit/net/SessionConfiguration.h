#pragma once

#include "simkit/net/HeaderFields.h"

#include <memory>
#include <optional>
#include <vector>

namespace simkit::net {

class UrlProtocolClass;
using ProtocolClassList = std::vector<std::shared_ptr<const UrlProtocolClass>>;

// The settings a session is made from. A session takes a copy, so later changes to a
// configuration do not reach sessions already made from it.
class SessionConfiguration {
public:
    enum class Kind { Default, Ephemeral };

    // The two factories the app calls. They run through the method table, so a library
    // loaded into the app can exchange them for its own.
    static std::shared_ptr<SessionConfiguration> defaultConfiguration();
    static std::shared_ptr<SessionConfiguration> ephemeralConfiguration();
    // A fresh configuration of a kind, bypassing the method table (the factories' own bodies).
    static std::shared_ptr<SessionConfiguration> create(Kind kind);

    Kind kind() const { return kind_; }

    // Tried in order before the network; absent and empty both mean none.
    const std::optional<ProtocolClassList>& protocolClasses() const { return protocolClasses_; }
    void setProtocolClasses(std::optional<ProtocolClassList> classes) { protocolClasses_ = std::move(classes); }

    // Added to every request that does not set the same field itself.
    const HeaderFields& httpAdditionalHeaders() const { return httpAdditionalHeaders_; }
    void setHttpAdditionalHeaders(HeaderFields headers) { httpAdditionalHeaders_ = std::move(headers); }

    // Seconds without progress before a request fails, unless the request sets its own.
    double timeoutIntervalForRequest() const { return timeoutIntervalForRequest_; }
    void setTimeoutIntervalForRequest(double seconds) { timeoutIntervalForRequest_ = seconds; }
    // Seconds a whole exchange may take.
    double timeoutIntervalForResource() const { return timeoutIntervalForResource_; }
    void setTimeoutIntervalForResource(double seconds) { timeoutIntervalForResource_ = seconds; }

    explicit SessionConfiguration(Kind kind) : kind_(kind) {}

private:
    Kind kind_;
    std::optional<ProtocolClassList> protocolClasses_ = ProtocolClassList {};
    HeaderFields httpAdditionalHeaders_;
    double timeoutIntervalForRequest_ = 60;
    double timeoutIntervalForResource_ = 7 * 24 * 60 * 60;
};

}  // namespace simkit::net
