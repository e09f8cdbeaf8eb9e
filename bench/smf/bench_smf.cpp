// Reading speed of the standard MIDI file reader on a large file made in
// memory: 16 tracks of dense notes under running status, as sequencers write
// them. The argument is the file's division (240 reads without rescaling).
#include <benchmark/benchmark.h>

#include "smffile.h"

namespace {

QByteArray denseFile(uint16_t division, int eventsPerTrack)
{
    QByteArray file("MThd\x00\x00\x00\x06\x00\x01\x00\x10", 12);
    file.append(char(division >> 8));
    file.append(char(division & 0xFF));
    for (int channel = 0; channel < 16; ++channel) {
        QByteArray track;
        track.append("\x00\xFF\x51\x03\x07\xA1\x20", 7);
        track.append('\x00');
        track.append(char(0x90 | channel));
        track.append("\x3C\x64", 2);
        for (int i = 1; i < eventsPerTrack; ++i) {
            // Deltas of one to three bytes; on and off by velocity 0.
            AppendVlq(track, uint32_t(i % 7 == 0 ? 200 : i % 97 == 0 ? 20000 : i % 3));
            track.append(char(36 + i % 60));
            track.append(char(i % 2 ? 0 : 90));
        }
        track.append("\x00\xFF\x2F\x00", 4);
        file.append("MTrk", 4);
        for (int shift = 24; shift >= 0; shift -= 8)
            file.append(char(track.size() >> shift));
        file.append(track);
    }
    return file;
}

void BM_ReadSmf(benchmark::State& state)
{
    const QByteArray file = denseFile(uint16_t(state.range(0)), 250000);
    for (auto _ : state) {
        SmfFile read = ReadSmf(file);
        benchmark::DoNotOptimize(read.Tracks.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * file.size());
    state.counters["MB"] = double(file.size()) / 1e6;
}

}  // namespace

BENCHMARK(BM_ReadSmf)->Arg(240)->Arg(480)->Arg(96)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
