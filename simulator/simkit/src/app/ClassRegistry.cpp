/*
 * Answers which bundle a class belongs to. The table starts with the toolkit's classes under the
 * system bundle, and add() puts further ones in or replaces an entry. Names it does not hold still
 * get an answer from bundlePath(), though contains() is false for them.
 */
#include "simkit/ClassRegistry.h"

#include <filesystem>

namespace simkit {
namespace {

// The toolkit's own classes, as the runtime names them; they belong to the system bundle.
constexpr const char* kToolkitClasses[] = {
    "NSObject", "UIApplication", "UIScene", "UIWindowScene", "UIWindow", "UIView", "UIControl", "UIButton",
    "UILabel", "UITextField", "UITextView", "UISwitch", "UISlider", "UIImageView", "UIVisualEffectView",
    "UIScrollView", "UITableView", "UITableViewCell", "UICollectionViewCell", "UIViewController",
    "UINavigationController", "UITabBarController", "UIHostingController", "UIAccessibilityElement",
    "UIGestureRecognizer", "UITapGestureRecognizer", "UILongPressGestureRecognizer", "UIPanGestureRecognizer",
    "UISwipeGestureRecognizer", "CALayer", "CAShapeLayer", "CAGradientLayer",
};

std::string executableDirectory()
{
    std::error_code error;
    // For an executable at /opt/demo/bin/app this gives /opt/demo/bin; if the link cannot be read,
    // the current directory stands in.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : exe.parent_path().string();
}

}  // namespace

ClassRegistry& ClassRegistry::shared()
{
    static ClassRegistry* registry = new ClassRegistry;
    return *registry;
}

ClassRegistry::ClassRegistry()
    : mainBundlePath_(executableDirectory())
{
    for (auto* name : kToolkitClasses)
        classes_.emplace(name, kSystemBundlePath);
}

void ClassRegistry::add(const std::string& className, std::string bundlePath)
{
    std::lock_guard lock(mutex_);
    classes_[className] = std::move(bundlePath);
}

bool ClassRegistry::contains(const std::string& className) const
{
    std::lock_guard lock(mutex_);
    return classes_.contains(className);
}

std::string ClassRegistry::bundlePath(const std::string& className) const
{
    std::lock_guard lock(mutex_);
    auto it = classes_.find(className);
    // Generic hosting controllers carry their content type in the name, as in
    // UIHostingController<Menu>, so they are matched by prefix. An entry added under the full name
    // wins.
    if (it == classes_.end() && className.starts_with("UIHostingController<"))
        return kSystemBundlePath;
    // An empty path means the main bundle, looked up at each call, so a later setMainBundlePath()
    // applies to classes added before it.
    if (it == classes_.end() || it->second.empty())
        return mainBundlePath_;
    return it->second;
}

std::string ClassRegistry::mainBundlePath() const
{
    std::lock_guard lock(mutex_);
    return mainBundlePath_;
}

void ClassRegistry::setMainBundlePath(std::string path)
{
    std::lock_guard lock(mutex_);
    mainBundlePath_ = std::move(path);
}

}  // namespace simkit
