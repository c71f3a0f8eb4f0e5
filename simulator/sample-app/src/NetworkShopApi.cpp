/*
 * Talks to the shop's server over HTTP with JSON bodies. Each API call goes through exchange(),
 * which builds the request, runs it in a session of its own and posts the outcome to the main run
 * loop. The call's callback then passes the answer to decoded(), which turns it into the wanted
 * type or an error. Network, HTTP and decoding failures thus reach the caller as the same kind of
 * Result.
 */
#include "NetworkShopApi.h"

#include "simkit/RunLoop.h"
#include "simkit/net/Session.h"

#include "common/JsonCoding.h"

#include <cstdlib>
#include <optional>

namespace sampleapp {

namespace json = tessik::json;
using namespace simkit::net;

namespace {

enum class Transfer { Data, Upload };

// One exchange: the JSON answer of a 2xx status, else an error with the server's own
// "error" text when it gave one.
void exchange(const Url& baseUrl, const std::string& path, const std::string& method,
    std::optional<json::Json> body, Transfer transfer, std::function<void(tessik::Result<json::Json>)> done)
{
    // A path that cannot be resolved falls back to the base URL itself.
    UrlRequest request(baseUrl.resolve(path).value_or(baseUrl));
    request.setMethod(method);
    request.headers().set("Accept", "application/json");
    std::optional<tessik::Bytes> payload;
    if (body) {
        request.headers().set("Content-Type", "application/json");
        payload = tessik::bytesFromString(json::dumpCompact(*body));
        // For a data task the body travels inside the request; for an upload it stays out and is
        // handed to the task separately below.
        if (transfer == Transfer::Data)
            request.setBody(payload);
    }

    auto line = method + " " + path;
    auto finished = [line, done = std::move(done)](const TaskResult& result) {
        tessik::Result<json::Json> outcome = tessik::Error {"network", "no answer"};
        if (result.error) {
            outcome = tessik::Error {"network", result.error->localizedDescription};
        } else {
            // Without a response the status is 0, which lies outside the 2xx range and so ends as
            // an error.
            int status = result.response ? result.response->statusCode() : 0;
            // Parsed before the status is examined, because a refusal may carry JSON too. A 409
            // with {"error": "Sold out"} is reported as "Sold out"; without such a text it becomes
            // "The server answered 409".
            auto parsed = json::parse(tessik::stringFromBytes(result.data));
            if (status >= 200 && status < 300)
                outcome = parsed ? std::move(parsed) : tessik::Result<json::Json>(tessik::Error {"decode", "The server's answer is not JSON"});
            else if (parsed && parsed->is_object() && parsed->contains("error") && (*parsed)["error"].is_string())
                outcome = tessik::Error {"http", (*parsed)["error"].get<std::string>()};
            else
                outcome = tessik::Error {"http", "The server answered " + std::to_string(status)};
        }
        // The screens' callbacks change views, so the outcome is delivered on the main loop. The
        // lambda holds its own copies, since the task's result may be gone by then.
        simkit::RunLoop::main().post([line, done, outcome] {
            logLine(outcome ? "DEBUG" : "ERROR", "API", line + (outcome ? " ok" : " failed: " + outcome.error().message));
            done(outcome);
        });
    };

    auto session = Session::create(*SessionConfiguration::defaultConfiguration());
    auto task = transfer == Transfer::Upload && payload ? session->uploadTask(std::move(request), std::move(*payload), finished)
                                                        : session->dataTask(std::move(request), finished);
    task->resume();
    // Lets the task just started finish before the session is invalidated; cancelling here would
    // lose the answer.
    session->finishTasksAndInvalidate();
}

// Decodes a whole answer, or says which key was wrong.
template <typename T>
tessik::Result<T> decoded(const tessik::Result<json::Json>& answer, const std::function<T(const json::Json&)>& read)
{
    if (!answer)
        return answer.error();
    // A DecodeError thrown by the reader becomes an ordinary error Result; other exceptions pass
    // through.
    try {
        return read(*answer);
    } catch (const json::DecodeError& error) {
        return tessik::Error {"decode", std::string("The server's answer is not understood: ") + error.what()};
    }
}

// A missing summary becomes an empty text, whereas a missing id, name or price makes the decoding
// fail.
Product productFrom(const json::Json& value)
{
    json::ObjectReader reader(value);
    return Product {reader.required<std::string>("id"), reader.required<std::string>("name"),
        reader.optional<std::string>("summary").value_or(""), reader.required<double>("price")};
}

}  // namespace

// Returns null when the variable is unset, empty or unsuitable, so the caller must check. The last
// case is also logged; https is refused as well, since the scheme must be exactly http.
std::unique_ptr<ShopApi> NetworkShopApi::fromEnvironment()
{
    const char* text = std::getenv(kBaseUrlVariable);
    if (!text || !*text)
        return nullptr;
    auto url = Url::parse(text);
    if (!url || url->scheme() != "http" || !url->host()) {
        logLine("ERROR", "API", std::string(kBaseUrlVariable) + " is not an http URL: " + text);
        return nullptr;
    }
    return std::make_unique<NetworkShopApi>(*url);
}

void NetworkShopApi::signIn(const std::string& email, const std::string& password, Callback<std::string> done)
{
    exchange(baseUrl_, "/api/login", "POST", json::Json {{"email", email}, {"password", password}}, Transfer::Data,
        [done = std::move(done)](tessik::Result<json::Json> answer) {
            done(decoded<std::string>(answer, [](const json::Json& value) {
                return json::ObjectReader(value).required<std::string>("name");
            }));
        });
}

void NetworkShopApi::fetchProducts(Callback<std::vector<Product>> done)
{
    exchange(baseUrl_, "/api/v1/products", "GET", std::nullopt, Transfer::Data,
        [done = std::move(done)](tessik::Result<json::Json> answer) {
            done(decoded<std::vector<Product>>(answer, [](const json::Json& value) {
                // One bad item throws out of the loop, so the caller gets a complete list or an
                // error, not part of a list.
                if (!value.is_array())
                    throw json::DecodeError({}, "expected an array");
                std::vector<Product> products;
                for (const auto& item : value)
                    products.push_back(productFrom(item));
                return products;
            }));
        });
}

void NetworkShopApi::placeOrder(const std::vector<CartLine>& lines, Callback<std::string> done)
{
    auto order = json::Json::array();
    // Sends ids and quantities without names or prices, for example {"lines": [{"productId": "p1",
    // "quantity": 2}]}.
    for (const auto& line : lines)
        order.push_back({{"productId", line.product.id}, {"quantity", line.quantity}});
    exchange(baseUrl_, "/api/orders", "POST", json::Json {{"lines", order}}, Transfer::Upload,
        [done = std::move(done)](tessik::Result<json::Json> answer) {
            done(decoded<std::string>(answer, [](const json::Json& value) {
                return json::ObjectReader(value).required<std::string>("orderNumber");
            }));
        });
}

}  // namespace sampleapp
