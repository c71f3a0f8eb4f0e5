#pragma once

// Platform services several views share, each in one home. Their real forms live where the
// platform is: the clipboard and the browser in app/ui, signing on the process runner.

#include "common/Result.h"

#include <filesystem>
#include <string>
#include <vector>

namespace varnel {

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void setText(const std::string& text) = 0;
};

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // Hands `url` to the desktop's default handler; false when nothing could take it.
    virtual bool open(const std::string& url) = 0;
};

class BinarySigner {
public:
    virtual ~BinarySigner() = default;
    // Signs `binary` ad hoc so a copied executable still runs.
    virtual tessik::Result<void> signAdHoc(const std::filesystem::path& binary) = 0;
};

// `codesign --force --sign - <binary>` where codesign exists; elsewhere nothing to do.
class CodesignSigner final : public BinarySigner {
public:
    tessik::Result<void> signAdHoc(const std::filesystem::path& binary) override;
};

}  // namespace varnel
