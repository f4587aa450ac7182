// The byte streams of the binary archive (memory and buffered file), the big-endian archive
// primitives, and the whole-file helpers that save and load one persistent object.
#pragma once

#include "foundation/FileCheck.h"
#include "foundation/Ptr.h"
#include "foundation/Serial.h"

#include <cstdint>
#include <ios>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TAtomicFile;

using TByteVector = std::vector<unsigned char>;

// A byte stream with a position. Every stream also keeps the table of objects already written or
// read through it, which object records use for back-references; the table shares ownership of its
// objects for as long as the stream lives.
class TBaseStream {
public:
    struct TPtrRef {
        TPtr<TSerial> Object;
        std::string Signature; // the signature of the record that introduced the object
    };

    TBaseStream() = default;
    TBaseStream(const TBaseStream&) = delete;
    TBaseStream& operator=(const TBaseStream&) = delete;
    virtual ~TBaseStream() = default;

    // Writes the byte at the position and advances it.
    virtual void PutByte(unsigned char byte) = 0;
    // Reads the byte at the position and advances; false at the end of the data (byte not set).
    virtual bool GetByte(unsigned char& byte) = 0;
    virtual int GetPosition() const = 0;
    virtual void SetPosition(int position) = 0;
    virtual int GetSize() const = 0;
    virtual void SeekToStart() = 0;
    virtual void SeekToEnd() = 0;
    virtual bool Eof() const = 0;

    // Block transfers; the same as repeated PutByte/GetByte. GetBytes returns how many bytes it read.
    virtual void PutBytes(const unsigned char* bytes, int count);
    virtual int GetBytes(unsigned char* bytes, int count);

    // The object table: entries are numbered from 0 in the order they were appended.
    int GetObjectCount() const { return static_cast<int>(Objects.size()); }
    const TPtrRef& GetObjectRef(int index) const { return Objects.at(static_cast<std::size_t>(index)); }
    void AddObjectRef(TPtr<TSerial> object, std::string signature);
    // Index of the first entry that holds this very object (by address), or -1.
    int FindObject(const TSerial* object) const;

private:
    std::vector<TPtrRef> Objects;
};

// A stream over a byte vector that the caller owns and keeps alive longer than the stream. The
// stream never clears the vector; writing at the end grows it.
class TMemStream : public TBaseStream {
public:
    explicit TMemStream(TByteVector& data) : Data(&data) {}

    void PutByte(unsigned char byte) override;
    bool GetByte(unsigned char& byte) override;
    int GetPosition() const override { return Position; }
    void SetPosition(int position) override; // clamped to 0 .. size
    int GetSize() const override { return static_cast<int>(Data->size()); }
    void SeekToStart() override { Position = 0; }
    void SeekToEnd() override { Position = GetSize(); }
    bool Eof() const override { return Position >= GetSize(); }
    void PutBytes(const unsigned char* bytes, int count) override;
    int GetBytes(unsigned char* bytes, int count) override;

private:
    TByteVector* Data;
    int Position = 0;
};

// A stream over a file with a buffer of its own (at least 512 bytes).
//
// Opened for reading (std::ios::in) it reads the file. Opened for writing (std::ios::out) it never
// touches the file until the whole content is written: the bytes go to a temporary file in the same
// folder, and Close puts it in place (flushed to disk, renamed over the file). Close reports every
// failure. The destructor closes a stream that Close was not called on, except when it is destroyed
// by an exception or after a failure: then the written data is dropped and the file stays as it was.
// A file that does not open leaves the stream unopened (IsOpen false); nothing is thrown.
class TFStream : public TBaseStream {
public:
    TFStream(const char* fileName, std::ios_base::openmode mode, int bufferSize = 0x10000);
    TFStream(const std::string& fileName, std::ios_base::openmode mode, int bufferSize = 0x10000)
        : TFStream(fileName.c_str(), mode, bufferSize)
    {
    }
    ~TFStream() override;

    bool IsOpen() const { return Descriptor >= 0; }
    // True once a read or write of the file failed (the end of the file is not a failure).
    bool Failed() const { return ErrorCode != 0; }
    int GetErrorCode() const { return ErrorCode; }
    // For a stream opened for reading: whether the file was a regular file that could be opened.
    TFileCheck GetOpenCheck() const { return OpenCheck; }
    // The system's reason for the first failure (opening included), "" when none.
    std::string GetErrorText() const;
    int GetBufferSize() const { return BufferSize; }

    // Writes back the buffered bytes. False when that fails.
    bool Flush();
    // Writes back, and for a stream opened for writing puts the new file in place. False on any
    // failure (the previous file is then intact). The stream is closed afterwards. Every save calls
    // it: a writing stream destroyed without Close drops what was written.
    bool Close();
    // For a stream opened for writing: drops everything written; the file stays as it was.
    void Discard();

    void PutByte(unsigned char byte) override;
    bool GetByte(unsigned char& byte) override;
    int GetPosition() const override;
    void SetPosition(int position) override;
    int GetSize() const override;
    void SeekToStart() override { SetPosition(0); }
    void SeekToEnd() override;
    bool Eof() const override { return GetPosition() >= GetSize(); }
    void PutBytes(const unsigned char* bytes, int count) override;
    int GetBytes(unsigned char* bytes, int count) override;

private:
    void Refill(std::int64_t offset);
    std::int64_t FileLength() const;

    std::unique_ptr<TAtomicFile> Target; // when opened for writing
    int Descriptor = -1;
    int ErrorCode = 0;
    TFileCheck OpenCheck = TFileCheck::Readable;
    int BufferSize;
    std::unique_ptr<unsigned char[]> Buffer;
    std::int64_t BufferBase = 0; // file offset of the buffer's first byte
    int BufferPos = 0;           // next byte within the buffer
    int BufferFill = 0;          // bytes of the buffer holding file or written data
    int WrittenExtent = 0;       // bytes from the buffer's start still to be written to the file
};

// Archive primitives. Integers are big-endian. Every reader throws runtime_error
// "Can't read byte from stream." when the data ends early.
TBaseStream& WriteByte(TBaseStream& stream, unsigned char value);
TBaseStream& ReadByte(TBaseStream& stream, unsigned char& value);
// The low 16 bits of the value; read back as a signed 16-bit value.
TBaseStream& WriteShort(TBaseStream& stream, int value);
TBaseStream& ReadShort(TBaseStream& stream, std::int16_t& value);
TBaseStream& WriteLong(TBaseStream& stream, std::int32_t value);
TBaseStream& ReadLong(TBaseStream& stream, std::int32_t& value);
std::uint32_t ReadLongValue(TBaseStream& stream);
TBaseStream& WriteInt64(TBaseStream& stream, std::int64_t value);
TBaseStream& ReadInt64(TBaseStream& stream, std::int64_t& value);
// 10 bytes: a signed 64-bit mantissa m and a signed 16-bit exponent E, value = m * 2^(E - 61).
// Every finite double is read back bit for bit (a negative zero reads as zero).
TBaseStream& WriteDouble(TBaseStream& stream, double value);
TBaseStream& ReadDouble(TBaseStream& stream, double& value);
// A 32-bit byte count and the bytes; any byte value may occur. The reader refuses a count larger
// than the data left in the stream.
TBaseStream& WriteString(TBaseStream& stream, std::string_view value);
TBaseStream& ReadString(TBaseStream& stream, std::string& value);
// The characters of the signature, without count or terminator.
TBaseStream& WriteSignature(TBaseStream& stream, std::string_view signature);
// Throws runtime_error "Unknown data format signature" at the first byte that differs.
TBaseStream& ReadSignature(TBaseStream& stream, std::string_view signature);
// True when the next bytes are the signature; the position is restored. Data that ends before the
// first differing byte fails like the readers do.
bool CheckSignature(TBaseStream& stream, std::string_view signature);
TBaseStream& WriteVersion(TBaseStream& stream, std::uint32_t version);
// Throws runtime_error "Unknown data format version" when the stored version is above the highest.
std::uint32_t ReadVersion(TBaseStream& stream, std::uint32_t highestVersion);

// The text with the file named after it (" <path>"), unless the text names it already.
std::string NameFileInText(const std::string& text, const std::string& path);
// The text with the system's reason on a line of its own; the text alone when there is none.
std::string WithSystemReason(const std::string& text, const std::string& reason);
// What a save that could not write its file says: "Cannot write to <path>", and the system's reason
// on a line of its own when there is one ("File too large").
std::string CannotWriteToText(const std::string& path, const std::string& reason = std::string());

// Write or read one object as a whole file. On failure the result is false and errorText tells why
// (saving never leaves a partly written file behind: the previous file stays intact; a save that the
// system refused says so with the system's reason on a line of its own); exceptions that
// are not std::exceptions pass to the caller. On success errorText is emptied. A load that failed for
// lack of memory sets *noMemory (when given), so that a caller does not take the file for another kind.
bool SaveSerialToFile(const char* fileName, const TSerial& object, std::string& errorText);
bool LoadSerialFromFile(const char* fileName, TSerial& object, std::string& errorText, bool* noMemory = nullptr);
inline bool SaveSerialToFile(const std::string& fileName, const TSerial& object, std::string& errorText)
{
    return SaveSerialToFile(fileName.c_str(), object, errorText);
}
inline bool LoadSerialFromFile(const std::string& fileName, TSerial& object, std::string& errorText,
                               bool* noMemory = nullptr)
{
    return LoadSerialFromFile(fileName.c_str(), object, errorText, noMemory);
}
