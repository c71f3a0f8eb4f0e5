/*
 * Holds the head of an HTTP response: URL, status, version and header fields. create() is the
 * checked way in and yields nothing for a status outside 100 to 999.
 */
#include "simkit/net/HttpResponse.h"

#include "common/Text.h"

#include <algorithm>
#include <cctype>

namespace simkit::net {

std::optional<HttpResponse> HttpResponse::create(Url url, int statusCode, std::string httpVersion, HeaderFields headers)
{
    if (statusCode < 100 || statusCode > 999)
        return std::nullopt;
    return HttpResponse(std::move(url), statusCode, std::move(httpVersion), std::move(headers));
}

HttpResponse::HttpResponse(Url url, int statusCode, std::string httpVersion, HeaderFields headers)
    : url_(std::move(url))
    , statusCode_(statusCode)
    , httpVersion_(std::move(httpVersion))
    , headers_(std::move(headers))
{
}

// Reduces Content-Type to its bare type: " Text/HTML ; charset=utf-8" gives "text/html". A missing
// field, or one with nothing before the semicolon, gives nullopt.
std::optional<std::string> HttpResponse::mimeType() const
{
    auto contentType = headers_.value("Content-Type");
    if (!contentType)
        return std::nullopt;
    // Without a semicolon find() returns npos and substr() takes the whole value.
    std::string type = contentType->substr(0, contentType->find(';'));
    auto notSpace = [](unsigned char c) { return !std::isspace(c); };
    type.erase(type.begin(), std::find_if(type.begin(), type.end(), notSpace));
    type.erase(std::find_if(type.rbegin(), type.rend(), notSpace).base(), type.end());
    if (type.empty())
        return std::nullopt;
    return tessik::asciiLowercased(type);
}

}  // namespace simkit::net
