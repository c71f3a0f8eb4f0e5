// The secrets file as the application reads it at start, then rewrites it with one more
// secret: what was readable survives the rewrite, whatever else the file held.
#include "core/platform/SecretStore.h"

#include "testing/TemporaryDirectory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessik::testing::TemporaryDirectory folder("varnel-secrets-fuzz");
    auto file = folder.path() / "secrets.json";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    varnel::FileSecretStore store(file);
    auto kept = store.secret("anthropicAPIKey");
    if (!store.setSecret("added", "value")) std::abort();
    varnel::FileSecretStore again(file);
    if (again.secret("anthropicAPIKey") != kept || again.secret("added") != "value") std::abort();
    return 0;
}
