#pragma once

#include "Shop.h"

#include "simkit/net/Url.h"

#include <memory>

namespace sampleapp {

// The shop's backend over HTTP, on a local server whose address SAMPLE_API_URL gives:
//   POST /api/login        {"email", "password"}   -> {"name"}, or 401 {"error"}
//   GET  /api/v1/products  the catalogue's old address, redirected to /api/products
//   GET  /api/products     -> [{"id", "name", "summary", "price"}]
//   POST /api/orders       {"lines": [{"productId", "quantity"}]}, sent as an upload
//                          -> {"orderNumber"}, or an error status with {"error"}
// Each call makes its session from the default configuration when it is made, as apps
// that create sessions on demand do.
class NetworkShopApi : public ShopApi {
public:
    static constexpr char kBaseUrlVariable[] = "SAMPLE_API_URL";

    // Null when SAMPLE_API_URL is unset; a value that is not an http URL is reported and ignored.
    static std::unique_ptr<ShopApi> fromEnvironment();
    explicit NetworkShopApi(simkit::net::Url baseUrl) : baseUrl_(std::move(baseUrl)) {}

    void signIn(const std::string& email, const std::string& password, Callback<std::string> done) override;
    void fetchProducts(Callback<std::vector<Product>> done) override;
    void placeOrder(const std::vector<CartLine>& lines, Callback<std::string> done) override;

private:
    simkit::net::Url baseUrl_;
};

}  // namespace sampleapp
