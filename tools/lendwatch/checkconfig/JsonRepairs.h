// The faults of a config file that does not parse which word processors,
// chat programs and hand edits make, and which mend without a guess: curly
// quotes standing as JSON's quotes, and a comma before } or ].
#pragma once

#include "tools/lendwatch/checkconfig/Findings.h"

namespace lendwatch::tool {

// Whether the file's text, which the plugin's reading stopped in, reads
// once its curly quotes that stand as JSON's quotes are straight and its
// commas before } or ] are gone: then the errors saying so, with those
// edits as their fixes. Curly quotes inside a text (a kick message's “…”,
// a don’t) stay as they are. Quotes are named by their place and kind
// only, as one may stand beside the key's text.
bool RepairableQuotesAndCommas(Findings& findings);

}  // namespace lendwatch::tool
