// Round trip of a binary record through memory, for tests of the program's records.
#pragma once

#include "foundation/Serial.h"
#include "foundation/Streams.h"

namespace zarn::test {

// Writes the record of `written` to memory and reads those bytes into `read`.
inline void ReadBackBinary(const TSerial& written, TSerial& read)
{
    TByteVector bytes;
    TMemStream out(bytes);
    written.WriteBinary(out);
    TMemStream in(bytes);
    read.ReadBinary(in);
}

} // namespace zarn::test
