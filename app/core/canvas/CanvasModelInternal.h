#pragma once

// What CanvasModel.cpp and CanvasDevices.cpp share; not for other code.

#include "core/canvas/CanvasModel.h"

namespace varnel {

template <typename T>
void CanvasModel::assign(T& field, T value, CanvasField which) {
    if (field == value) return;
    field = std::move(value);
    changed.emit(which);
}

template <typename T>
void CanvasModel::replace(T& field, T value, CanvasField which) {
    field = std::move(value);
    changed.emit(which);
}

}  // namespace varnel
