// bench_renderer: bytes per second through the terminal renderer, against iconv(3) from
// code page 932 to UTF-8 on the same Shift-JIS stream, and against a plain copy of it.
//
// The stream is that of the whole scripted session as the console hands it over on a
// terminal (keys echoed): recorded once, in-process, piece by piece. Each iteration hands
// the same pieces, in the same order, to a renderer in front of a copying sink, to an
// iconv(3) conversion that writes each converted piece to that sink, or straight to the
// sink. The "Whole" variants hand over the stream as one piece. Bytes per second count
// the console's bytes, the input of each.
//
// iconv(3) does less than the renderer: it has no frame pieces (it drops them, as
// `iconv -c` does), keeps no screen, pads no ambiguous character and wraps nothing. It is
// the transcoder a user would otherwise put between the program and the terminal, so it
// is the speed to beat.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "bench/replay_rig.hpp"
#include "terminal/renderer.hpp"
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

const Stream& whole_stream() {
    static const Stream stream = [] {
        std::string all;
        for (const std::string& piece : session_stream().pieces) all += piece;
        return Stream{{all}, all.size()};
    }();
    return stream;
}

// iconv(3) as a stream filter: each piece converted into a fixed buffer and written on
// before the next is taken, as a filter between the program and the terminal would. A
// lead byte at the end of a piece waits for its trail in the next one; a code with no
// UTF-8 form is dropped (`iconv -c`).
class IconvFilter final : public ByteOutput {
public:
    explicit IconvFilter(ByteOutput& to) : to_(to), cd_(iconv_open("UTF-8", "CP932")) {}
    ~IconvFilter() override {
        if (ok()) iconv_close(cd_);
    }
    IconvFilter(const IconvFilter&) = delete;
    IconvFilter& operator=(const IconvFilter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Ready for a new stream.
    void reset() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        held_ = 0;
    }

    void write(std::span<const std::uint8_t> bytes) override {
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.size();
        char* op = out_.data();
        std::size_t room = out_.size();
        if (held_ != 0 && left > 0) {
            char pair[2] = {static_cast<char>(held_), static_cast<char>(*p)};
            char* ip = pair;
            std::size_t il = 2;
            held_ = 0;
            if (iconv(cd_, &ip, &il, &op, &room) == static_cast<std::size_t>(-1)) {
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);  // the lead alone is dropped
            } else {
                ++p;
                --left;
            }
        }
        while (left > 0) {
            char* ip = reinterpret_cast<char*>(const_cast<std::uint8_t*>(p));
            const std::size_t before = left;
            const std::size_t r = iconv(cd_, &ip, &left, &op, &room);
            p += before - left;
            if (r != static_cast<std::size_t>(-1)) break;
            if (errno == E2BIG) {
                send(op, room);
            } else if (errno == EINVAL) {  // a lead byte alone at the end
                held_ = *p;
                left = 0;
            } else {  // EILSEQ: dropped
                ++p;
                --left;
            }
        }
        send(op, room);
    }

private:
    void send(char*& op, std::size_t& room) {
        const std::size_t n = out_.size() - room;
        if (n != 0) to_.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out_.data()), n));
        op = out_.data();
        room = out_.size();
    }

    ByteOutput& to_;
    iconv_t cd_;
    std::uint8_t held_ = 0;
    std::array<char, 4096> out_{};
};

void hand_over(ByteOutput& to, const Stream& stream) {
    for (const std::string& piece : stream.pieces) to.write(as_bytes(piece));
}

enum class Through { copy, iconv, renderer };

void replay(benchmark::State& state, const Stream& stream, Through through, Charset charset,
            AmbiguousWidth ambiguous) {
    CopySink sink;
    sink.buffer.resize(stream.bytes * 8);
    std::size_t out_bytes = 0;
    IconvFilter filter(sink);  // opened once: only the conversion is timed
    if (through == Through::iconv && !filter.ok()) {
        state.SkipWithError("iconv cannot convert CP932 to UTF-8");
        return;
    }
    for (auto _ : state) {
        sink.used = 0;
        switch (through) {
        case Through::copy:
            hand_over(sink, stream);
            break;
        case Through::iconv:
            filter.reset();
            hand_over(filter, stream);
            break;
        case Through::renderer: {
            Renderer renderer(sink, charset, ambiguous);
            hand_over(renderer, stream);
            break;
        }
        }
        out_bytes = sink.used;
        benchmark::DoNotOptimize(sink.buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes));
    state.counters["pieces"] = static_cast<double>(stream.pieces.size());
    state.counters["bytes_in"] = static_cast<double>(stream.bytes);
    state.counters["bytes_out"] = static_cast<double>(out_bytes);
}

constexpr auto utf8 = Charset::utf8;
constexpr auto narrow = AmbiguousWidth::narrow;

void BM_PlainCopy(benchmark::State& s) { replay(s, session_stream(), Through::copy, utf8, narrow); }
void BM_Iconv(benchmark::State& s) { replay(s, session_stream(), Through::iconv, utf8, narrow); }
void BM_RendererUtf8Narrow(benchmark::State& s) { replay(s, session_stream(), Through::renderer, utf8, narrow); }
void BM_RendererUtf8Wide(benchmark::State& s) {
    replay(s, session_stream(), Through::renderer, utf8, AmbiguousWidth::wide);
}
void BM_RendererUtf8Unknown(benchmark::State& s) {
    replay(s, session_stream(), Through::renderer, utf8, AmbiguousWidth::unknown);
}
void BM_RendererShiftJis(benchmark::State& s) {
    replay(s, session_stream(), Through::renderer, Charset::shift_jis, narrow);
}
void BM_RendererEucJp(benchmark::State& s) {
    replay(s, session_stream(), Through::renderer, Charset::euc_jp, narrow);
}
void BM_IconvWhole(benchmark::State& s) { replay(s, whole_stream(), Through::iconv, utf8, narrow); }
void BM_RendererUtf8NarrowWhole(benchmark::State& s) { replay(s, whole_stream(), Through::renderer, utf8, narrow); }

BENCHMARK(BM_PlainCopy);
BENCHMARK(BM_Iconv);
BENCHMARK(BM_RendererUtf8Narrow);
BENCHMARK(BM_RendererUtf8Wide);
BENCHMARK(BM_RendererUtf8Unknown);
BENCHMARK(BM_RendererShiftJis);
BENCHMARK(BM_RendererEucJp);
BENCHMARK(BM_IconvWhole);
BENCHMARK(BM_RendererUtf8NarrowWhole);

}  // namespace

BENCHMARK_MAIN();
