#pragma once

// How a model sets one of its fields and tells its observers. A value equal to the one held
// is neither taken nor told, so observers hear of real changes alone; a record without
// equality is replaced and told every time.

#include "core/platform/Signal.h"

#include <type_traits>
#include <utility>

namespace varnel {

// Sets `field` to `value` unless they are equal; says whether it did.
template <typename T>
bool assignIfDifferent(T& field, std::type_identity_t<T> value) {
    if (field == value) return false;
    field = std::move(value);
    return true;
}

// Sets `field` and, when it moved, tells `changed` which field it was.
template <typename T, typename... Which>
void assignAndTell(T& field, std::type_identity_t<T> value, const Signal<Which...>& changed,
                   std::type_identity_t<Which>... which) {
    if (assignIfDifferent(field, std::move(value))) changed.emit(which...);
}

// Sets `field` and tells `changed`, whatever it held before.
template <typename T, typename... Which>
void replaceAndTell(T& field, std::type_identity_t<T> value, const Signal<Which...>& changed,
                    std::type_identity_t<Which>... which) {
    field = std::move(value);
    changed.emit(which...);
}

}  // namespace varnel
