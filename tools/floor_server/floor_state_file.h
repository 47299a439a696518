#pragma once

#include <QString>

#include "tool_support/state_file.h"

namespace pm::floor {

using StateSection = tools::StateSection;

// The floor's state file (tool_support/state_file.h):
//   {"format": "plovermint-floor-state", "version": 1, "savedAtMs": ..., "sections": {...}}
class StateFile : public tools::StateFile {
  public:
    static constexpr int kVersion = 1;
    explicit StateFile(QString path)
        : tools::StateFile(
              std::move(path),
              Format{.name = "plovermint-floor-state", .version = kVersion, .owner = "the floor"}) {
    }
};

}  // namespace pm::floor
