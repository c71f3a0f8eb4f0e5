/*
 * Emits a change signal only when one of its properties reads differently from the value last
 * told. start() groups the owner's notified properties by signal and records their values. Posted
 * signals collect in pending_ until flush() drains them, right away or when the coalesced notice
 * fires. Signals posted before start() match no entry and are dropped there.
 */
#include "adapters/PropertyNotices.h"

#include <QMetaProperty>

#include <algorithm>

namespace varnel {

PropertyNotices::PropertyNotices(QObject& owner, Timing timing) : owner_(owner), timing_(timing) {
    if (timing_ == Timing::coalesced) notice_ = std::make_unique<CoalescedNotice>([this] { flush(); });
}

void PropertyNotices::start() {
    watched_.clear();
    const QMetaObject* meta = owner_.metaObject();
    // Starting at propertyOffset() leaves out inherited properties such as objectName. The indexes
    // stay absolute, as property() expects them.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        QMetaProperty property = meta->property(i);
        if (!property.hasNotifySignal() || property.isConstant()) continue;
        int signal = property.notifySignalIndex();
        auto found = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.signalIndex == signal; });
        if (found == watched_.end()) found = watched_.insert(watched_.end(), Watched{signal, {}, {}});
        found->properties.push_back(i);
        found->told.push_back(property.read(&owner_));
    }
}

void PropertyNotices::postAll() {
    for (const auto& watched : watched_) postIndex(watched.signalIndex);
}

void PropertyNotices::postIndex(int signalIndex) {
    // A signal posted twice before a flush is kept once, so its properties are read once.
    if (std::find(pending_.begin(), pending_.end(), signalIndex) == pending_.end()) pending_.push_back(signalIndex);
    if (notice_) notice_->post();
    else flush();
}

void PropertyNotices::flush() {
    // A signal told may make the core change again (a view writing back): those posts wait
    // for the next round.
    auto signals = std::exchange(pending_, {});
    for (int signal : signals) {
        auto found = std::find_if(watched_.begin(), watched_.end(), [&](const Watched& w) { return w.signalIndex == signal; });
        if (found != watched_.end()) tellIfMoved(*found);
    }
}

void PropertyNotices::tellIfMoved(Watched& watched) {
    const QMetaObject* meta = owner_.metaObject();
    bool moved = false;
    for (std::size_t i = 0; i < watched.properties.size(); ++i) {
        QVariant now = meta->property(watched.properties[i]).read(&owner_);
        if (now == watched.told[i]) continue;
        watched.told[i] = std::move(now);
        moved = true;
    }
    // The direct call runs the slots before it returns. The new values are already stored by then,
    // so a slot that posts this signal again without changing anything starts no loop.
    if (moved) meta->method(watched.signalIndex).invoke(&owner_, Qt::DirectConnection);
}

}  // namespace varnel
