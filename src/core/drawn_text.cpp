#include "core/drawn_text.h"

namespace pm::core {
namespace {

DrawnTextSink* listening = nullptr;

}  // namespace

DrawnTextSink* drawnTextSink() {
    return listening;
}

void setDrawnTextSink(DrawnTextSink* sink) {
    listening = sink;
}

}  // namespace pm::core
