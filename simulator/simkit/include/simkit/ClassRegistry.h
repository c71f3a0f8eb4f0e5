#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace simkit {

// The classes of the process by name, as a loaded library would look them up, and the
// bundle each was defined in. The toolkit's own classes live in the system bundle; a class
// the app registers without a path belongs to the main bundle.
class ClassRegistry {
public:
    static constexpr char kSystemBundlePath[] = "/System/Library/Frameworks/SimKit.framework";

    static ClassRegistry& shared();
    ClassRegistry();

    // Registers a class; an empty bundle path means the main bundle. Re-registering replaces.
    void add(const std::string& className, std::string bundlePath = {});
    bool contains(const std::string& className) const;

    // The path of the bundle that defines the class: its registered bundle, the system bundle
    // for the toolkit's classes, the main bundle for anything else.
    std::string bundlePath(const std::string& className) const;

    std::string mainBundlePath() const;
    void setMainBundlePath(std::string path);

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> classes_;
    std::string mainBundlePath_;
};

}  // namespace simkit
