#pragma once

// The voice lines live with the voice alerts; the terminal's alerts name them from here.
#include "app/sound/voice.h"

namespace pm::app::shell {

using sound::VoiceLine;
using sound::voiceLineName;

}  // namespace pm::app::shell
