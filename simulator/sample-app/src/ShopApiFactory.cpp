// Which backend the shop talks to. Without a server the app answers from its built-in
// catalogue; the network backend replaces this choice when a server is configured.
#include "NetworkShopApi.h"
#include "Shop.h"

#include "simkit/RunLoop.h"

namespace sampleapp {
namespace {

class OfflineShopApi : public ShopApi {
public:
    void signIn(const std::string& email, const std::string& password, Callback<std::string> done) override
    {
        simkit::RunLoop::main().post([email, password, done = std::move(done)] {
            if (password.size() < 4)
                done(tessik::Error {"auth", "Wrong email or password"});
            else
                done(email.substr(0, email.find('@')));
        });
    }

    void fetchProducts(Callback<std::vector<Product>> done) override
    {
        simkit::RunLoop::main().post([done = std::move(done)] { done(builtInCatalog()); });
    }

    void placeOrder(const std::vector<CartLine>& lines, Callback<std::string> done) override
    {
        simkit::RunLoop::main().post([count = lines.size(), done = std::move(done)] {
            if (count == 0)
                done(tessik::Error {"order", "Your cart is empty"});
            else
                done(std::string("A-1001"));
        });
    }
};

}  // namespace

std::unique_ptr<ShopApi> makeShopApi()
{
    if (auto network = NetworkShopApi::fromEnvironment())
        return network;
    return std::make_unique<OfflineShopApi>();
}

}  // namespace sampleapp
