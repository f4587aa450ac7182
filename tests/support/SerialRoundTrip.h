// Binary records in memory, for tests of the program's records.
#pragma once

#include "foundation/Serial.h"
#include "foundation/Streams.h"

namespace zarn::test {

// The binary record of the object.
inline TByteVector WriteRecord(const TSerial& object)
{
    TByteVector bytes;
    TMemStream out(bytes);
    object.WriteBinary(out);
    return bytes;
}

// Reads the object from the bytes of a record.
inline void ReadRecord(TSerial& object, TByteVector bytes)
{
    TMemStream in(bytes);
    object.ReadBinary(in);
}

// Writes the record of `written` to memory and reads those bytes into `read`.
inline void ReadBackBinary(const TSerial& written, TSerial& read)
{
    ReadRecord(read, WriteRecord(written));
}

} // namespace zarn::test
