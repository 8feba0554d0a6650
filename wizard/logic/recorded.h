#pragma once
// What the loader and the programming run leave in a run's log.

#include <string>

#include "runrecord/recordlines.h"
#include "wizard/logic/hexloader.h"
#include "wizard/logic/memoryimage.h"
#include "wizard/logic/programmingrun.h"

namespace corvana {

// The loader's result: records, end address, image sum ("load").
void RecordLoaded(RecordLines& record, const HexLoadResult& result, const MemoryImage& image);

// The word a programming run's outcome gets in the result line: "programmed", "no hardware",
// "wrong hardware", the message's text for the three failures shown as one, "address error",
// "abandoned".
std::string OutcomeWord(RunOutcome outcome);

} // namespace corvana
