// bench_renderer: bytes per second through the UTF-8 renderer (ambiguous width narrow) for
// the stream of the whole scripted session, against a plain copy of the same bytes.
//
// The stream is recorded once, in-process, as the console hands it over on a terminal
// (keys echoed), piece by piece; each iteration hands the same pieces, in the same order,
// either to a renderer in front of a copying sink or straight to that sink. Bytes per
// second count the console's bytes, the renderer's input.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/replay_rig.hpp"
#include "console/renderer.hpp"
#include "shell/shell.hpp"

namespace {

// The trivial ByteOutput: copies each piece into a buffer, as a terminal write takes it.
struct CopySink final : ByteOutput {
    std::vector<std::uint8_t> buffer;
    std::size_t used = 0;

    void write(std::span<const std::uint8_t> bytes) override {
        if (used + bytes.size() > buffer.size()) used = 0;  // a ring: sized to fit, rarely wraps
        std::memcpy(buffer.data() + used, bytes.data(), bytes.size());
        used += bytes.size();
    }
};

struct Stream {
    std::vector<std::string> pieces;
    std::size_t bytes = 0;
};

const Stream& session_stream() {
    static const Stream stream = [] {
        MemoryConsole rig(bench::full_session_keys, /*echo=*/true);
        run_session(rig.console);
        return Stream{rig.out.writes, rig.out.bytes.size()};
    }();
    return stream;
}

void hand_over(ByteOutput& to, const Stream& stream) {
    for (const std::string& piece : stream.pieces) to.write(as_bytes(piece));
}

// Each iteration hands the whole stream over: to the sink, or to a fresh renderer in
// front of it.
void replay_stream(benchmark::State& state, bool through_renderer) {
    const Stream& stream = session_stream();
    CopySink sink;
    sink.buffer.resize(stream.bytes * 4);
    for (auto _ : state) {
        if (through_renderer) {
            Renderer renderer(sink, TerminalCharset::utf8, AmbiguousWidth::narrow);
            hand_over(renderer, stream);
        } else {
            hand_over(sink, stream);
        }
        benchmark::DoNotOptimize(sink.buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes));
    state.counters["pieces"] = static_cast<double>(stream.pieces.size());
}

void BM_PlainCopy(benchmark::State& state) { replay_stream(state, false); }
BENCHMARK(BM_PlainCopy);

void BM_RendererUtf8Narrow(benchmark::State& state) { replay_stream(state, true); }
BENCHMARK(BM_RendererUtf8Narrow);

}  // namespace

BENCHMARK_MAIN();
