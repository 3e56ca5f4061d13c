// The -lh5-/-lh6-/-lh7- encoder over a whole member: the input is cut into fixed segments,
// compressed on worker threads, and their bit streams joined in order into one stream.
#pragma once

#include "codec.h"

namespace unlha::lh {

// As encode(); opt.threads workers (0: one per core). The output does not depend on it.
EncodeResult encodeMember(Method m, ByteReader &in, ByteWriter &out, const EncodeOptions &opt);

} // namespace unlha::lh
