/*
 * Checks the in-memory PCM stream: little-endian bytes, seeking up to and including the end, short
 * reads and forced seek failures.
 */
#include "audio/MemAudioStream.h"

#include <gtest/gtest.h>

TEST(MemAudioStream, ReadsSeeksAndDeliversInPieces)
{
    TMemAudioStream s(TMemAudioStream::Pcm16({1, -2, 0x1234}));
    EXPECT_EQ(s.GetSize(), 6u);
    unsigned char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 8), 6u);
    EXPECT_EQ(buf[2], 0xFE);
    EXPECT_EQ(buf[3], 0xFF);
    EXPECT_EQ(buf[4], 0x34);
    EXPECT_EQ(s.Read(buf, 8), 0u);

    EXPECT_TRUE(s.Seek(6));
    EXPECT_FALSE(s.Seek(7));
    s.maxReadBytes = 3;
    EXPECT_TRUE(s.Seek(1));
    // Byte 1 leaves 5 of the 6 bytes, delivered as 3 and 2.
    EXPECT_EQ(s.Read(buf, 8), 3u);
    EXPECT_EQ(s.Read(buf, 8), 2u);
    s.failSeeks = true;
    EXPECT_FALSE(s.Seek(0));
}
