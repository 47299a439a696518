#pragma once

#include <QString>

namespace pm::app::terminal {

// The kind of a toast; error toasts stay longer.
enum class ToastKind { error, success, info };

// "ToastKind.error", "ToastKind.success", "ToastKind.info".
inline QString toastKindName(ToastKind kind) {
    switch (kind) {
        case ToastKind::error:
            return QStringLiteral("ToastKind.error");
        case ToastKind::success:
            return QStringLiteral("ToastKind.success");
        case ToastKind::info:
            return QStringLiteral("ToastKind.info");
    }
    return {};
}

}  // namespace pm::app::terminal
