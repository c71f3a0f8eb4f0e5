#pragma once

// Values sent from another thread reach the executor in batches: the first send since the
// last hand-over posts one task, and that task takes every value sent until it runs. A
// stream of thousands then costs the executor's thread a few tasks, not one per value,
// and each batch keeps the order of the sends. A task posted after a send still runs after
// the batch holding that send.

#include "core/platform/Executor.h"

#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace varnel {

// The sending end: safe from any thread. `receive` runs on `executor`'s thread, with the
// batch (never empty), whose values it may move from; the sender and the tasks it posted
// keep it alive. A received batch's storage, emptied, takes the values sent later: a long
// stream fills memory already in use instead of a new, growing vector per batch.
template <typename T>
std::function<void(T)> batchedHandOver(Executor& executor, std::function<void(std::vector<T>&)> receive) {
    struct Waiting {
        std::mutex mutex;
        std::vector<T> values;
        std::vector<T> spare;  // a received batch's storage, emptied
        std::function<void(std::vector<T>&)> receive;
    };
    auto waiting = std::make_shared<Waiting>();
    waiting->receive = std::move(receive);
    return [&executor, waiting](T value) {
        bool first = false;
        {
            std::lock_guard lock(waiting->mutex);
            first = waiting->values.empty();
            waiting->values.push_back(std::move(value));
        }
        if (!first) return;  // the task already posted takes it
        executor.post([waiting] {
            std::vector<T> batch;
            {
                std::lock_guard lock(waiting->mutex);
                batch.swap(waiting->values);
                waiting->values.swap(waiting->spare);
            }
            waiting->receive(batch);
            batch.clear();
            std::lock_guard lock(waiting->mutex);
            if (batch.capacity() > waiting->spare.capacity()) waiting->spare.swap(batch);
        });
    };
}

}  // namespace varnel
