/*
 * Moves a gesture through its states and runs its actions. setState stores the state, calls the
 * actions for Began, Changed and Ended, and then returns a finished gesture to Possible. The
 * create functions build their recognizers through one shared template.
 */
#include "simkit/GestureRecognizer.h"

namespace simkit {

void GestureRecognizer::setState(GestureState state)
{
    // Stored before the actions run, because they get the recognizer itself and can read the state
    // from it. They still see Ended, as the reset comes after them.
    state_ = state;
    if (!enabled_)
        return;
    if (state == GestureState::Began || state == GestureState::Changed || state == GestureState::Ended) {
        auto actions = actions_;  // an action may add or remove actions
        for (auto& action : actions)
            action(*this);
    }
    // A finished gesture is ready for the next one.
    if (state == GestureState::Ended || state == GestureState::Cancelled || state == GestureState::Failed)
        state_ = GestureState::Possible;
}

namespace {
// An empty action is not registered, so setState has no empty function to call.
template <typename T>
std::shared_ptr<T> withAction(GestureRecognizer::Action action)
{
    auto recognizer = std::make_shared<T>();
    if (action)
        recognizer->addAction(std::move(action));
    return recognizer;
}
}  // namespace

std::shared_ptr<TapGestureRecognizer> TapGestureRecognizer::create(Action action) { return withAction<TapGestureRecognizer>(std::move(action)); }
std::shared_ptr<LongPressGestureRecognizer> LongPressGestureRecognizer::create(Action action) { return withAction<LongPressGestureRecognizer>(std::move(action)); }
std::shared_ptr<PanGestureRecognizer> PanGestureRecognizer::create(Action action) { return withAction<PanGestureRecognizer>(std::move(action)); }
std::shared_ptr<SwipeGestureRecognizer> SwipeGestureRecognizer::create(Action action) { return withAction<SwipeGestureRecognizer>(std::move(action)); }

}  // namespace simkit
