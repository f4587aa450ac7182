// Writer of recorded or converted audio into a file.
#pragma once

class IWaveDumper {
public:
    virtual ~IWaveDumper() = default;
    // Creates the file (8- or 16-bit PCM) and writes its header.
    virtual bool Open(const char* path, unsigned rate, unsigned short channels, unsigned short bits) = 0;
    // The same into a file open for writing (the temporary file of a save), from its start; the
    // descriptor itself stays open.
    virtual bool OpenDescriptor(int descriptor, unsigned rate, unsigned short channels, unsigned short bits) = 0;
    virtual bool IsOpen() const = 0;
    // Appends sample data already in the file's format.
    virtual bool Write(const void* data, unsigned bytes) = 0;
    // Hands what Write took so far to the file, so that a program ended without closing it (killed,
    // crashed) leaves it there; false, as a failed Write, when the file refuses it.
    virtual bool Flush() { return IsOpen(); }
    // Completes the header and closes the file.
    virtual void Close() = 0;
    // True once a write was refused because the file's format holds no more data: what was written
    // before is whole (and the header says so), though the text of the failure is set.
    virtual bool IsFull() const { return false; }
    // Text of the last failure; null after a successful Open.
    virtual const char* GetErrorText() const = 0;
    // The system's error of the last failure to write (errno), 0 when it told none.
    virtual int GetErrorCode() const { return 0; }
    // Bytes of sample data written since Open.
    virtual unsigned GetDataSize() const = 0;
    // Close, then the data size goes to 0.
    virtual void Finish() = 0;
};
