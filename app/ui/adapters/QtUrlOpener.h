#pragma once

// The desktop's default browser behind the core's UrlOpener: every page the views open
// (the update's download page, the API-key console, the product site) goes through one.

#include "core/platform/Seams.h"

namespace varnel {

class QtUrlOpener final : public UrlOpener {
public:
    // On the GUI thread.
    bool open(const std::string& url) override;
};

}  // namespace varnel
