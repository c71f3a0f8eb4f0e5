// The inbox file another program writes, as the application reads it and makes a request
// of it: a prompt's backslash-n pairs become line breaks, nothing else changes.
#include "core/shell/InboxWatcher.h"

#include "testing/TemporaryDirectory.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tessik::testing::TemporaryDirectory folder("varnel-inbox-fuzz");
    auto inbox = folder.path() / varnel::InboxWatcher::kInboxName;
    std::ofstream(inbox, std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    auto object = varnel::InboxWatcher::readObject(inbox);
    if (!object) return 0;
    if (!object->is_object() || size > varnel::InboxWatcher::kMaxInboxBytes) std::abort();
    auto request = varnel::InboxWatcher::requestFrom(*object, inbox.string());
    if (request.plan) {
        const auto& prompt = (*object)["prompt"].get_ref<const std::string&>();
        if (request.plan->size() > prompt.size()) std::abort();
    }
    return 0;
}
