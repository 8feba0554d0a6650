#pragma once
// What the loader leaves in a run's log (a run's outcome: util/outcome.h).

#include <string>

#include "runrecord/recordlines.h"
#include "wizard/logic/hexloader.h"
#include "wizard/logic/memoryimage.h"

namespace corvana {

// The loader's result: records, end address, image sum ("load").
void RecordLoaded(RecordLines& record, const HexLoadResult& result, const MemoryImage& image);

} // namespace corvana
