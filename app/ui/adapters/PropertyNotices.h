#pragma once

// An adapter's property change signals, told only for what moved. The adapter posts the
// signals of the properties the core said changed; each posted signal's properties are read
// again and compared with the values last told, and the signal is emitted only when one
// differs. So a clock tick that leaves the phase alone tells no view of the phase, and a
// list property rebuilds its delegates only when its rows really changed.
//
// Told at once, or coalesced for adapters that hear of bursts (a run's feed): the first post
// in a quiet spell is told at once, the rest of the burst once after the events already
// waiting (see CoalescedNotice). GUI thread.

#include "CoalescedNotice.h"

#include <QMetaMethod>
#include <QObject>
#include <QVariant>

#include <initializer_list>
#include <memory>
#include <vector>

namespace varnel {

class PropertyNotices {
public:
    enum class Timing { atOnce, coalesced };

    PropertyNotices(QObject& owner, Timing timing);

    // Reads every notified property, as the values the views start from. Call once the
    // owner can answer (the end of its constructor).
    void start();

    template <typename Owner>
    void post(void (Owner::*signal)()) {
        postIndex(QMetaMethod::fromSignal(signal).methodIndex());
    }
    template <typename Owner>
    void post(std::initializer_list<void (Owner::*)()> signals) {
        for (auto signal : signals) post(signal);
    }
    // Everything may have changed (a new model behind the adapter).
    void postAll();

private:
    struct Watched {
        int signalIndex = -1;
        std::vector<int> properties;
        std::vector<QVariant> told;
    };
    void postIndex(int signalIndex);
    void flush();
    void tellIfMoved(Watched& watched);

    QObject& owner_;
    Timing timing_;
    std::vector<Watched> watched_;
    std::vector<int> pending_;
    std::unique_ptr<CoalescedNotice> notice_;
};

}  // namespace varnel
