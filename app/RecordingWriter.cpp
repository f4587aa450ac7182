/*
 * Passes opening, writing, closing and finishing on to File and then copies its data size into the
 * atomic, after a failure too, so that GetDataSize need not touch File during a write.
 */
#include "app/RecordingWriter.h"

bool TRecordingWaveWriter::Open(const char* path, unsigned rate, unsigned short channels, unsigned short bits)
{
    const bool opened = File.Open(path, rate, channels, bits);
    DataSize.store(File.GetDataSize());
    return opened;
}

bool TRecordingWaveWriter::Write(const void* data, unsigned bytes)
{
    const bool written = File.Write(data, bytes);
    DataSize.store(File.GetDataSize());
    return written;
}

void TRecordingWaveWriter::Close()
{
    File.Close();
    DataSize.store(File.GetDataSize());
}

void TRecordingWaveWriter::Finish()
{
    File.Finish();
    DataSize.store(File.GetDataSize());
}
