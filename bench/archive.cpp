// Throughput of the binary archive: byte-wise records through the buffered file stream, large counted
// strings (documents carry their spectral matrices as one XML string) and base64 of 16-bit frames.
#include "foundation/Base64.h"
#include "foundation/Streams.h"
#include "platform/Paths.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

// Each benchmark here times a full round trip: values are written, then read back from the same
// file or memory, so a figure mixes both directions. The benchmarks share no state, and only the
// first touches the disk, through the path built here, which it removes after its last iteration.
std::string BenchFile()
{
    return GetTempFolder() + "/zarn_bench_archive.bin";
}

void BM_FileStreamLongs(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const std::string path = BenchFile();
    for (auto _ : state) {
        {
            TFStream out(path, std::ios::out | std::ios::binary);
            for (int i = 0; i < count; ++i)
                WriteLong(out, i);
            // The writer has to be closed before the reader opens the same path, or the values
            // still in its buffer could be missing.
            out.Close();
        }
        TFStream in(path, std::ios::in | std::ios::binary);
        // Unsigned because the sum wraps: 0 to 262143 add up to 34359607296, far beyond 32 bits,
        // and signed overflow would be undefined.
        std::uint32_t sum = 0;
        for (int i = 0; i < count; ++i)
            sum += ReadLongValue(in);
        benchmark::DoNotOptimize(sum);
    }
    std::remove(path.c_str());
    // Four bytes a value, counted once for the write and once for the read: 262144 values make 2
    // MiB an iteration.
    state.SetBytesProcessed(state.iterations() * count * 8);
}
BENCHMARK(BM_FileStreamLongs)->Arg(1 << 18);

void BM_MemStreamString(benchmark::State& state)
{
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        TByteVector bytes;
        TMemStream out(bytes);
        WriteString(out, text);
        TMemStream in(bytes);
        std::string back;
        ReadString(in, back);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_MemStreamString)->Arg(8 << 20);

void BM_Base64Frames(benchmark::State& state)
{
    const int values = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Hbase64IOStream out;
        out.Reserve(static_cast<std::size_t>(values) * 2);
        // The cast wraps the product into 16 bits, so negative frames occur too: i = 886 gives
        // 32782, stored as -32754.
        for (int i = 0; i < values; ++i)
            out.WriteShort(static_cast<short>(i * 37));
        const std::string text = out.EncodeToString(0);
        Hbase64IOStream in;
        in.DecodeFromString(text);
        short value = 0;
        int sum = 0;
        for (int i = 0; i < values; ++i) {
            in.ReadShort(value);
            sum += value;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * values * 2);
}
BENCHMARK(BM_Base64Frames)->Arg(84 * 20000);

} // namespace
