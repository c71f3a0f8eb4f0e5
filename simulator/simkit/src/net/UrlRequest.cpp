/*
 * Holds a request's body either as bytes or as stream contents, and looks up properties by key.
 * Setting one form of body clears the other, so at most one is present.
 */
#include "simkit/net/UrlRequest.h"

namespace simkit::net {

void UrlRequest::setBody(std::optional<tessik::Bytes> body)
{
    body_ = std::move(body);
    streamContents_.reset();
}

void UrlRequest::setBodyStream(tessik::Bytes contents)
{
    streamContents_ = std::make_shared<const tessik::Bytes>(std::move(contents));
    body_.reset();
}

std::shared_ptr<InputStream> UrlRequest::bodyStream() const
{
    if (!streamContents_)
        return nullptr;
    // Each call makes a new stream over the same shared contents, without copying the bytes here.
    return std::make_shared<InputStream>(streamContents_);
}

tessik::Bytes UrlRequest::bodyBytes() const
{
    if (body_)
        return *body_;
    if (streamContents_)
        return *streamContents_;
    return {};
}

std::optional<RequestProperty> UrlRequest::property(const std::string& key) const
{
    if (auto it = properties_.find(key); it != properties_.end())
        return it->second;
    return std::nullopt;
}

}  // namespace simkit::net
