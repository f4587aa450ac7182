// Bases of persistent objects: TSerial (binary record on a TBaseStream).
#pragma once

class TBaseStream;

// Base of every persistent object. ReadBinary replaces the object's content with a record read from
// the stream; WriteBinary writes the object's record.
class TSerial {
public:
    virtual ~TSerial() = default;
    virtual void ReadBinary(TBaseStream& stream) = 0;
    virtual void WriteBinary(TBaseStream& stream) const = 0;
};
