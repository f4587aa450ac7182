/*
 * Moves bytes between persistent objects and a byte vector or a file, in a big-endian archive
 * format. The free read and write functions use only the virtual stream interface, so they work
 * alike over memory and files. The file stream keeps one window of the file in its buffer, shared
 * by reading and writing; changed bytes are flushed before the window moves. File errors are
 * remembered in ErrorCode rather than thrown, whereas the archive readers throw when data runs
 * out. The whole-file helpers turn both into a result and a text, and a save takes effect only
 * through Close.
 */
#include "foundation/Streams.h"

#include "foundation/Msgs.h"
#include "platform/ByteOrder.h"
#include "platform/Paths.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void ThrowEndOfData()
{
    throw std::runtime_error(TranslateText("Can't read byte from stream.", 10198));
}

// A short read throws, but the bytes that were there have already been consumed and stored in the
// caller's buffer.
void ReadExactly(TBaseStream& stream, unsigned char* bytes, int count)
{
    if (stream.GetBytes(bytes, count) != count)
        ThrowEndOfData();
}

// The count must be 0 to 8, the size of the local array. Each byte pushes the earlier ones up by
// eight bits: 0x01 0x02 gives 1 * 256 + 2 = 258.
std::uint64_t ReadBigEndian(TBaseStream& stream, int count)
{
    unsigned char bytes[8];
    ReadExactly(stream, bytes, count);
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | bytes[i];
    return value;
}

void WriteBigEndian(TBaseStream& stream, std::uint64_t value, int count)
{
    unsigned char bytes[8];
    // Filled from the last byte backwards, because the low byte is split off first: 0x1234 with
    // count 2 sets bytes[1] to 0x34, then bytes[0] to 0x12. Bits above count * 8 are dropped.
    for (int i = count - 1; i >= 0; --i) {
        bytes[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
    stream.PutBytes(bytes, count);
}

// The exponent that marks a value that is not finite (with mantissa 0: not a number).
constexpr std::int16_t NonFiniteExponent = 0x7FFF;

} // namespace

// ---------------------------------------------------------------------------------------------
// TBaseStream

void TBaseStream::PutBytes(const unsigned char* bytes, int count)
{
    for (int i = 0; i < count; ++i)
        PutByte(bytes[i]);
}

// Stops at the first byte that GetByte refuses, so a result below count means the data ended or
// could not be read.
int TBaseStream::GetBytes(unsigned char* bytes, int count)
{
    int read = 0;
    while (read < count && GetByte(bytes[read]))
        ++read;
    return read;
}

// Entries are only ever appended, so an index once handed out keeps naming the same object.
// Duplicates are not filtered here.
void TBaseStream::AddObjectRef(TPtr<TSerial> object, std::string signature)
{
    Objects.push_back(TPtrRef{std::move(object), std::move(signature)});
}

int TBaseStream::FindObject(const TSerial* object) const
{
    // A linear scan, so the cost of a lookup grows with the number of objects in the table.
    for (std::size_t i = 0; i < Objects.size(); ++i) {
        if (Objects[i].Object.Get() == object)
            return static_cast<int>(i);
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// TMemStream

void TMemStream::PutByte(unsigned char byte)
{
    // Position never exceeds the vector's size unless the owner shrinks the vector, so growing by
    // one byte is enough here.
    if (static_cast<std::size_t>(Position) >= Data->size())
        Data->resize(static_cast<std::size_t>(Position) + 1);
    (*Data)[static_cast<std::size_t>(Position++)] = byte;
}

bool TMemStream::GetByte(unsigned char& byte)
{
    if (static_cast<std::size_t>(Position) >= Data->size())
        return false;
    byte = (*Data)[static_cast<std::size_t>(Position++)];
    return true;
}

void TMemStream::SetPosition(int position)
{
    Position = std::clamp(position, 0, GetSize());
}

// The source must not lie inside the stream's own vector, since the resize may move its storage.
// With size 10, position 8 and count 4, the end is 12: two bytes are overwritten and two appended.
void TMemStream::PutBytes(const unsigned char* bytes, int count)
{
    // A negative count would turn into a huge size_t below.
    if (count <= 0)
        return;
    const std::size_t end = static_cast<std::size_t>(Position) + static_cast<std::size_t>(count);
    if (end > Data->size())
        Data->resize(end);
    std::memcpy(Data->data() + Position, bytes, static_cast<std::size_t>(count));
    Position += count;
}

int TMemStream::GetBytes(unsigned char* bytes, int count)
{
    // The upper bound is raised to 0 first because clamp needs its bounds in order. With 3 bytes
    // left and count 8, n is 3; with a negative count it is 0.
    const int n = std::clamp(GetSize() - Position, 0, std::max(count, 0));
    if (n > 0)
        std::memcpy(bytes, Data->data() + Position, static_cast<std::size_t>(n));
    Position += n;
    return n;
}

// ---------------------------------------------------------------------------------------------
// TFStream

TFStream::TFStream(const char* fileName, std::ios_base::openmode mode, int bufferSize)
    : BufferSize(std::max(bufferSize, 512)), Buffer(new unsigned char[static_cast<std::size_t>(BufferSize)])
{
    // BufferSize is declared before Buffer in the class, so it is already set when the buffer is
    // allocated. When writing, Descriptor is only borrowed from Target, which keeps ownership;
    // when reading, this stream owns it and closes it itself.
    if (mode & std::ios_base::out) {
        Target = std::make_unique<TAtomicFile>(fileName);
        if (Target->IsOpen()) {
            Descriptor = Target->GetDescriptor();
        } else {
            ErrorCode = Target->GetErrorCode() != 0 ? Target->GetErrorCode() : EIO;
            Target.reset();
        }
        return;
    }
    // Only a regular file, opened without waiting for a writer of a pipe.
    Descriptor = OpenReadableFile(fileName ? fileName : "", &OpenCheck).Release();
}

TFStream::~TFStream()
{
    if (Descriptor < 0)
        return;
    // Only Close can report whether a new file reached the disk: a writing stream that was never
    // closed puts nothing in place.
    if (Target)
        Discard();
    else
        Close();
}

// Writes the first WrittenExtent bytes of the buffer at BufferBase, so it has to run before either
// of them changes. The result reflects any earlier error too: once ErrorCode is set, every later
// Flush returns false.
bool TFStream::Flush()
{
    if (Descriptor < 0)
        return false;
    int done = 0;
    // The system may take only part of a block: if 600 of 1000 bytes are written, the next round
    // writes the other 400 at offset 600. An interrupted call is simply repeated.
    while (done < WrittenExtent) {
        const ssize_t written = ::pwrite(Descriptor, Buffer.get() + done,
                                         static_cast<std::size_t>(WrittenExtent - done), BufferBase + done);
        if (written < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes counts as an error, since repeating it could loop forever. Only the
        // first error is kept, so the reported reason is the original one.
        if (written <= 0) {
            if (ErrorCode == 0)
                ErrorCode = written < 0 ? errno : EIO;
            break;
        }
        done += static_cast<int>(written);
    }
    // Cleared after a failure as well. The unwritten bytes are given up, but ErrorCode remains and
    // makes Close fail.
    WrittenExtent = 0;
    return ErrorCode == 0;
}

bool TFStream::Close()
{
    if (Descriptor < 0)
        return false;
    Flush();
    bool closed;
    if (Target) {
        // The stream writes straight to the descriptor, so Target has to be told of a failed write
        // before Commit.
        if (Failed())
            Target->SetFailed(ErrorCode);
        closed = Target->Commit();
        // The reason is copied before Target goes away, because GetErrorText looks only at
        // ErrorCode.
        if (!closed && ErrorCode == 0)
            ErrorCode = Target->GetErrorCode() ? Target->GetErrorCode() : EIO;
        Target.reset();
    } else {
        closed = ::close(Descriptor) == 0 && !Failed();
    }
    Descriptor = -1;
    return closed;
}

std::string TFStream::GetErrorText() const
{
    return ErrorCode != 0 ? std::string(std::strerror(ErrorCode)) : std::string();
}

void TFStream::Discard()
{
    // The descriptor is Target's, so it is forgotten here and not closed. The stream then counts
    // as closed: Close returns false and PutBytes records EBADF if there was no earlier error. A
    // reading stream stays open.
    if (Target) {
        Target->Discard();
        Target.reset();
        Descriptor = -1;
    }
    WrittenExtent = 0;
}

// Moves the window to the offset and reads until the buffer is full, the file ends or a read
// fails. Bytes read before a failure stay usable. Callers take BufferFill == 0 as the end of the
// data; only ErrorCode tells an error from a real end.
void TFStream::Refill(std::int64_t offset)
{
    Flush();
    BufferBase = offset;
    BufferPos = 0;
    BufferFill = 0;
    while (BufferFill < BufferSize) {
        const ssize_t read = ::pread(Descriptor, Buffer.get() + BufferFill,
                                     static_cast<std::size_t>(BufferSize - BufferFill), BufferBase + BufferFill);
        if (read < 0 && errno == EINTR)
            continue;
        if (read < 0 && ErrorCode == 0)
            ErrorCode = errno;
        if (read <= 0)
            break;
        BufferFill += static_cast<int>(read);
    }
}

std::int64_t TFStream::FileLength() const
{
    struct stat info;
    if (Descriptor < 0 || ::fstat(Descriptor, &info) != 0)
        return 0;
    return info.st_size;
}

void TFStream::PutByte(unsigned char byte)
{
    PutBytes(&byte, 1);
}

bool TFStream::GetByte(unsigned char& byte)
{
    if (Descriptor < 0)
        return false;
    // The next window starts where this one ended: with base 0 and 65536 bytes used up, the refill
    // reads from offset 65536.
    if (BufferPos >= BufferFill) {
        Refill(BufferBase + BufferPos);
        if (BufferFill == 0)
            return false;
    }
    byte = Buffer[static_cast<std::size_t>(BufferPos++)];
    return true;
}

void TFStream::PutBytes(const unsigned char* bytes, int count)
{
    if (Descriptor < 0) {
        if (ErrorCode == 0)
            ErrorCode = EBADF;
        return;
    }
    while (count > 0) {
        // Moves on without reading the file, since the coming bytes replace what is there. Flush
        // needs the old BufferBase, so it comes first.
        if (BufferPos >= BufferSize) {
            Flush();
            BufferBase += BufferPos;
            BufferPos = 0;
            BufferFill = 0;
        }
        const int n = std::min(count, BufferSize - BufferPos);
        std::memcpy(Buffer.get() + BufferPos, bytes, static_cast<std::size_t>(n));
        BufferPos += n;
        bytes += n;
        count -= n;
        BufferFill = std::max(BufferFill, BufferPos);
        // The extent always counts from the buffer's start, so a change in the middle writes back
        // the unchanged bytes before it too. They are valid, because BufferPos never passes
        // BufferFill.
        WrittenExtent = std::max(WrittenExtent, BufferPos);
    }
}

int TFStream::GetBytes(unsigned char* bytes, int count)
{
    int read = 0;
    while (read < count && Descriptor >= 0) {
        if (BufferPos >= BufferFill) {
            Refill(BufferBase + BufferPos);
            if (BufferFill == 0)
                break;
        }
        const int n = std::min(count - read, BufferFill - BufferPos);
        std::memcpy(bytes + read, Buffer.get() + BufferPos, static_cast<std::size_t>(n));
        BufferPos += n;
        read += n;
    }
    return read;
}

int TFStream::GetPosition() const
{
    return SaturateCast<int>(BufferBase + BufferPos);
}

void TFStream::SetPosition(int position)
{
    position = std::max(position, 0);
    // A move within the window keeps the buffer and its unwritten bytes. With base 1000 and fill
    // 500, positions 1000 to 1499 stay inside; 1500 starts a new, empty window.
    if (position >= BufferBase && position < BufferBase + BufferFill) {
        BufferPos = static_cast<int>(position - BufferBase);
        return;
    }
    Flush();
    BufferBase = position;
    BufferPos = 0;
    BufferFill = 0;
}

int TFStream::GetSize() const
{
    // Bytes still in the buffer may reach past the file's length on disk, so the larger of the two
    // counts. Sizes above INT_MAX are reported as INT_MAX.
    return static_cast<int>(std::min<std::int64_t>(std::max(FileLength(), BufferBase + BufferFill), INT_MAX));
}

void TFStream::SeekToEnd()
{
    // Flushed first so that the length asked from the system includes the buffered bytes.
    Flush();
    BufferBase = FileLength();
    BufferPos = 0;
    BufferFill = 0;
}

// ---------------------------------------------------------------------------------------------
// Primitives

TBaseStream& WriteByte(TBaseStream& stream, unsigned char value)
{
    stream.PutByte(value);
    return stream;
}

TBaseStream& ReadByte(TBaseStream& stream, unsigned char& value)
{
    if (!stream.GetByte(value))
        ThrowEndOfData();
    return stream;
}

TBaseStream& WriteShort(TBaseStream& stream, int value)
{
    // The cast keeps the low 16 bits: 70000 is stored as 70000 - 65536 = 4464, and -2 as 0xFFFE,
    // which ReadShort turns back into -2.
    WriteBigEndian(stream, static_cast<std::uint16_t>(value), 2);
    return stream;
}

TBaseStream& ReadShort(TBaseStream& stream, std::int16_t& value)
{
    value = static_cast<std::int16_t>(ReadBigEndian(stream, 2));
    return stream;
}

TBaseStream& WriteLong(TBaseStream& stream, std::int32_t value)
{
    WriteBigEndian(stream, static_cast<std::uint32_t>(value), 4);
    return stream;
}

TBaseStream& ReadLong(TBaseStream& stream, std::int32_t& value)
{
    value = static_cast<std::int32_t>(ReadBigEndian(stream, 4));
    return stream;
}

std::uint32_t ReadLongValue(TBaseStream& stream)
{
    return static_cast<std::uint32_t>(ReadBigEndian(stream, 4));
}

TBaseStream& WriteInt64(TBaseStream& stream, std::int64_t value)
{
    WriteBigEndian(stream, static_cast<std::uint64_t>(value), 8);
    return stream;
}

TBaseStream& ReadInt64(TBaseStream& stream, std::int64_t& value)
{
    value = static_cast<std::int64_t>(ReadBigEndian(stream, 8));
    return stream;
}

TBaseStream& WriteDouble(TBaseStream& stream, double value)
{
    std::int64_t mantissa;
    std::int16_t exponent;
    if (std::isnan(value)) {
        mantissa = 0;
        exponent = NonFiniteExponent;
    } else if (std::isinf(value)) {
        // On reading, 2^61 scaled by 2^(32767 - 61) overflows a double, so ldexp gives infinity
        // with the mantissa's sign. ReadDouble therefore needs a special case only for
        // not-a-number.
        mantissa = value > 0 ? (std::int64_t(1) << 61) : -(std::int64_t(1) << 61);
        exponent = NonFiniteExponent;
    } else {
        int e = 0;
        // The fraction's size is at least 0.5 and below 1, or 0 for zero. Scaled by 2^62 it fits a
        // signed 64-bit integer and keeps all 53 significant bits. For 1.0 the fraction is 0.5 and
        // e is 1, so the mantissa is 2^61 and the exponent 0; reading gives 2^61 * 2^(0 - 61) = 1.
        const double fraction = std::frexp(value, &e);
        mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 62));
        exponent = static_cast<std::int16_t>(e - 1);
    }
    WriteInt64(stream, mantissa);
    WriteShort(stream, exponent);
    return stream;
}

TBaseStream& ReadDouble(TBaseStream& stream, double& value)
{
    std::int64_t mantissa;
    std::int16_t exponent;
    ReadInt64(stream, mantissa);
    ReadShort(stream, exponent);
    if (exponent == NonFiniteExponent && mantissa == 0)
        value = std::numeric_limits<double>::quiet_NaN();
    else
        value = std::ldexp(static_cast<double>(mantissa), exponent - 61);
    return stream;
}

TBaseStream& WriteString(TBaseStream& stream, std::string_view value)
{
    // The count is stored in 32 bits and PutBytes takes an int, so a longer text could not be
    // written whole.
    if (value.size() > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("string too long for the archive");
    WriteLong(stream, static_cast<std::int32_t>(value.size()));
    stream.PutBytes(reinterpret_cast<const unsigned char*>(value.data()), static_cast<int>(value.size()));
    return stream;
}

TBaseStream& ReadString(TBaseStream& stream, std::string& value)
{
    const std::uint32_t count = ReadLongValue(stream);
    // Checked before the string is allocated, so that a damaged count cannot ask for gigabytes.
    // The data left is at most INT_MAX, which also makes the cast to int below lossless.
    const std::int64_t left = std::int64_t(stream.GetSize()) - stream.GetPosition();
    if (std::int64_t(count) > left)
        ThrowEndOfData();
    std::string text(count, '\0');
    ReadExactly(stream, reinterpret_cast<unsigned char*>(text.data()), static_cast<int>(count));
    // Assigned only after a complete read, so the caller's string is unchanged when reading
    // throws.
    value = std::move(text);
    return stream;
}

TBaseStream& WriteSignature(TBaseStream& stream, std::string_view signature)
{
    stream.PutBytes(reinterpret_cast<const unsigned char*>(signature.data()), static_cast<int>(signature.size()));
    return stream;
}

// On a mismatch the position is left just after the differing byte; CheckSignature is the one to
// use for a look ahead.
TBaseStream& ReadSignature(TBaseStream& stream, std::string_view signature)
{
    for (char expected : signature) {
        unsigned char byte;
        ReadByte(stream, byte);
        if (byte != static_cast<unsigned char>(expected))
            throw std::runtime_error(TranslateText("Unknown data format signature", 10196));
    }
    return stream;
}

bool CheckSignature(TBaseStream& stream, std::string_view signature)
{
    const int start = stream.GetPosition();
    for (char expected : signature) {
        unsigned char byte;
        // An early end throws from here, and then the position is not put back.
        ReadByte(stream, byte);
        if (byte != static_cast<unsigned char>(expected)) {
            stream.SetPosition(start);
            return false;
        }
    }
    stream.SetPosition(start);
    return true;
}

TBaseStream& WriteVersion(TBaseStream& stream, std::uint32_t version)
{
    WriteBigEndian(stream, version, 4);
    return stream;
}

std::uint32_t ReadVersion(TBaseStream& stream, std::uint32_t highestVersion)
{
    const std::uint32_t version = ReadLongValue(stream);
    // Older versions pass, and the caller uses the returned number to choose how to read the rest.
    if (version > highestVersion)
        throw std::runtime_error(TranslateText("Unknown data format version", 10197));
    return version;
}

// ---------------------------------------------------------------------------------------------
// Whole-file helpers

std::string NameFileInText(const std::string& text, const std::string& path)
{
    // A text that already contains the path anywhere is returned as it is, so passing it through
    // twice does not name the file twice.
    if (path.empty() || text.find(path) != std::string::npos)
        return text;
    return text + " <" + path + ">";
}

std::string WithSystemReason(const std::string& text, const std::string& reason)
{
    return reason.empty() ? text : text + "\n" + reason;
}

std::string CannotWriteToText(const std::string& path, const std::string& reason)
{
    return WithSystemReason(std::string(TranslateText("Cannot write to", 10222)) + " " + path, reason);
}

bool SaveSerialToFile(const char* fileName, const TSerial& object, std::string& errorText)
{
    const std::string quoted = std::string(" <") + fileName + ">";
    TFStream stream(fileName, std::ios_base::out | std::ios_base::binary, 0x10000);
    if (!stream.IsOpen()) {
        errorText = WithSystemReason(TranslateText("Cannot open file", 10185) + quoted + " " +
                                         TranslateText("for writing.", 10200),
                                     stream.GetErrorText());
        return false;
    }
    try {
        object.WriteBinary(stream);
    } catch (const std::exception& e) {
        // Dropped explicitly so that a half-written object never replaces the file. An exception
        // of another type skips this handler, and the stream's destructor discards instead.
        stream.Discard();
        errorText = ExceptionText(e) + quoted;
        return false;
    }
    // Buffered bytes may first meet the disk here, so a save counts as successful only after this
    // returns true.
    if (!stream.Close()) {
        // The system's reason on a line of its own: a full disk, a file-size limit, ...
        errorText =
            WithSystemReason(TranslateText("Writing file", 10201) + quoted + " " + TranslateText("is failed.", 10202),
                             stream.GetErrorText());
        return false;
    }
    errorText.clear();
    return true;
}

bool LoadSerialFromFile(const char* fileName, TSerial& object, std::string& errorText, bool* noMemory)
{
    // Reset at the start, so the flag is valid on every return and not only after an exception.
    if (noMemory)
        *noMemory = false;
    const std::string quoted = std::string(" <") + fileName + ">";
    TFStream stream(fileName, std::ios_base::in | std::ios_base::binary, 0x10000);
    if (!stream.IsOpen()) {
        const TFileCheck check = stream.GetOpenCheck();
        // The check can say Readable although the stream is not open; the general text covers that
        // case.
        errorText = check != TFileCheck::Readable
            ? FileCheckText(check) + quoted
            : TranslateText("Cannot open file", 10185) + quoted + " " + TranslateText("for reading.", 10204);
        return false;
    }
    try {
        // The object is filled in place and not restored on failure, so after a false result the
        // caller should not rely on its contents.
        object.ReadBinary(stream);
    } catch (const std::exception& e) {
        errorText = ExceptionText(e) + quoted;
        if (noMemory)
            *noMemory = dynamic_cast<const std::bad_alloc*>(&e) != nullptr;
        return false;
    }
    // A read error looks like the end of the data to the object's reader, which may finish without
    // throwing. This check keeps such a load from passing as complete.
    if (stream.Failed()) {
        errorText = TranslateText("Reading file", 10205) + quoted + " " + TranslateText("is failed.", 10202);
        return false;
    }
    errorText.clear();
    return true;
}
