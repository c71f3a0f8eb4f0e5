#pragma once

#include "simkit/net/HttpResponse.h"
#include "simkit/net/UrlError.h"
#include "simkit/net/UrlRequest.h"

#include "common/Base64.h"

#include <functional>
#include <optional>

namespace simkit::net {

class Session;
class SessionTask;

// What to do with a response once it has been seen.
enum class ResponseDisposition { Cancel = 0, Allow = 1 };

// The callbacks of a session, run on its delegate queue. Data callbacks come only for
// tasks made without a completion handler; redirects and completion come for every task.
// Each completion handler must be called once; the defaults let everything go on.
class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;

    // NOTE: data callbacks do not wait for the disposition: data that arrived before a
    // Cancel answer is still delivered, then the task completes as cancelled.
    virtual void didReceiveResponse(Session&, SessionTask&, const HttpResponse&,
        std::function<void(ResponseDisposition)> completion)
    {
        completion(ResponseDisposition::Allow);
    }
    virtual void didReceiveData(Session&, SessionTask&, const tessik::Bytes&) {}
    // Follows when the completion gets the new request (or a changed one); an absent one
    // declines, and the redirect response becomes the task's answer.
    virtual void willPerformRedirection(Session&, SessionTask&, const HttpResponse& /*redirectResponse*/,
        UrlRequest newRequest, std::function<void(std::optional<UrlRequest>)> completion)
    {
        completion(std::move(newRequest));
    }
    virtual void didComplete(Session&, SessionTask&, const std::optional<UrlError>&) {}
};

}  // namespace simkit::net
