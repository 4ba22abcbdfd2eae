// bench_renderer: bytes per second through the terminal renderer, against iconv(3) from
// code page 932 to UTF-8 on the same Shift-JIS stream, and against two floors: a bare
// table-lookup converter (table_transcoder.hpp) and a plain copy.
//
// The stream is that of the whole scripted session as the console hands it over on a
// terminal (keys echoed), recorded once in-process. It is handed over three ways:
//   whole    the session in one piece
//   blocks   the session repeated to 1 MiB, in 64 KiB blocks, as a filter reads a pipe
//   pieces   piece by piece as the console writes it (thousands of one- and two-byte
//            writes): this mostly measures what each call costs, not the conversion
// Each iteration hands the pieces, in order, to a renderer in front of a copying sink, to
// an iconv(3) or table conversion that writes each converted piece to that sink, or
// straight to the sink. Bytes per second count the console's bytes, the input of each;
// bytes_out is what reached the sink, calls the iconv() calls per iteration.
//
// iconv(3) does less than the renderer: it has no frame pieces (it drops them), keeps no
// screen, pads no ambiguous character and wraps nothing. It is the transcoder a user
// would otherwise put between the program and the terminal, so it is the speed to beat.
// The peer is iconv(3) opened as "UTF-8//IGNORE", one call per piece, which gives the
// bytes `iconv -c` gives and is what `iconv -c` does; beside it, labelled as such, the
// same conversion called again at every byte that starts no code. The table converter
// and the copy are the limits.
//
//   bench_renderer --print-input whole|blocks|pieces          the input, handed over so
//   bench_renderer --print-iconv-ignore whole|blocks|pieces   the peer's output for it
// print instead of timing, so that the peer's bytes can be held against `iconv -c`'s.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench/replay_rig.hpp"
#include "bench/table_transcoder.hpp"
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
        total += bytes.size();
    }
    std::size_t total = 0;
};

struct Stream {
    std::vector<std::string> pieces;
    std::size_t bytes = 0;
    std::size_t largest = 0;
};

Stream make_stream(std::vector<std::string> pieces) {
    Stream s{std::move(pieces), 0, 0};
    for (const std::string& p : s.pieces) {
        s.bytes += p.size();
        s.largest = std::max(s.largest, p.size());
    }
    return s;
}

const Stream& piece_stream() {
    static const Stream stream = [] {
        MemoryConsole rig(bench::full_session_keys, /*echo=*/true);
        run_session(rig.console);
        return make_stream(rig.out.writes);
    }();
    return stream;
}

const Stream& whole_stream() {
    static const Stream stream = [] {
        std::string all;
        for (const std::string& piece : piece_stream().pieces) all += piece;
        return make_stream({all});
    }();
    return stream;
}

const Stream& block_stream() {
    static const Stream stream = [] {
        constexpr std::size_t total = 1 << 20, block = 64 << 10;
        const std::string& session = whole_stream().pieces.front();
        std::string all;
        while (all.size() < total) all += session;
        std::vector<std::string> blocks;
        for (std::size_t at = 0; at < all.size(); at += block) blocks.push_back(all.substr(at, block));
        return make_stream(std::move(blocks));
    }();
    return stream;
}

// What both iconv(3) filters share: the conversion from code page 932, opened once, a lead
// byte held for its trail in the next piece, and the calls made.
class IconvFilter : public ByteOutput {
public:
    IconvFilter(ByteOutput& to, const char* to_code) : to_(to), cd_(iconv_open(to_code, "CP932")) {}
    ~IconvFilter() override {
        if (ok()) iconv_close(cd_);
    }
    IconvFilter(const IconvFilter&) = delete;
    IconvFilter& operator=(const IconvFilter&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    void reset() {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        held_ = 0;
        calls = 0;
    }
    std::size_t calls = 0;

protected:
    ByteOutput& to_;
    iconv_t cd_;
    std::uint8_t held_ = 0;
};

// iconv(3) as a stream filter, opened with //IGNORE: each piece converted in one call into a
// buffer it fits in and written on before the next is taken, as `iconv -c` converts.
class IgnoringIconvFilter final : public IconvFilter {
public:
    IgnoringIconvFilter(ByteOutput& to, std::size_t largest_piece)
        : IconvFilter(to, "UTF-8//IGNORE"), out_(4 * largest_piece + 8) {}

    void write(std::span<const std::uint8_t> bytes) override {
        char* op = out_.data();
        std::size_t room = out_.size();
        const std::uint8_t* p = bytes.data();
        std::size_t left = bytes.size();
        if (held_ != 0 && left > 0) {  // the held lead and its trail, then the rest
            char pair[2] = {static_cast<char>(held_), static_cast<char>(*p)};
            char* ip = pair;
            std::size_t il = 2;
            held_ = 0;
            ++calls;
            iconv(cd_, &ip, &il, &op, &room);
            if (il == 0) {  // else the lead was dropped and its trail is read afresh
                ++p;
                --left;
            }
        }
        char* ip = reinterpret_cast<char*>(const_cast<std::uint8_t*>(p));
        // Where something was dropped glibc may still say EILSEQ after converting the rest;
        // what is left then is taken up again.
        while (left > 0) {
            ++calls;
            if (iconv(cd_, &ip, &left, &op, &room) != static_cast<std::size_t>(-1)) break;
            if (errno == EINVAL) {  // a lead byte alone at the end
                held_ = static_cast<std::uint8_t>(*ip);
                break;
            }
            if (errno != EILSEQ) break;  // E2BIG cannot happen: the buffer fits the piece
        }
        const std::size_t n = out_.size() - room;
        if (n != 0) to_.write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(out_.data()), n));
    }

private:
    std::vector<char> out_;
};

// iconv(3) opened without //IGNORE, as a stream filter: each piece converted into a fixed
// buffer and written on before the next is taken, and called again past every byte that
// starts no code, which it drops. The same bytes out; what the extra calls cost shows.
class RestartingIconvFilter final : public IconvFilter {
public:
    explicit RestartingIconvFilter(ByteOutput& to) : IconvFilter(to, "UTF-8") {}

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
            ++calls;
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
            ++calls;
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

    std::array<char, 4096> out_{};
};

// The table converter as the same kind of filter.
class TableFilter final : public ByteOutput {
public:
    TableFilter(ByteOutput& to, std::size_t largest_piece) : to_(to), out_(4 * largest_piece + 4) {}
    bool ok() const { return table_.ok(); }
    void reset() { table_.reset(); }

    void write(std::span<const std::uint8_t> bytes) override {
        const std::size_t n = table_.convert(bytes.data(), bytes.size(), out_.data());
        if (n != 0) to_.write(std::span<const std::uint8_t>(out_.data(), n));
    }

private:
    ByteOutput& to_;
    std::vector<std::uint8_t> out_;
    bench::TableTranscoder table_;
};

void hand_over(ByteOutput& to, const Stream& stream) {
    for (const std::string& piece : stream.pieces) to.write(as_bytes(piece));
}

enum class Through { copy, table, iconv, iconv_restarting, renderer };

void replay(benchmark::State& state, const Stream& stream, Through through, Charset charset,
            AmbiguousWidth ambiguous) {
    CopySink sink;
    sink.buffer.resize(stream.bytes * 8);
    std::size_t out_bytes = 0, calls = 0;
    // Opened and filled once: only the conversion is timed.
    IgnoringIconvFilter iconv_filter(sink, stream.largest);
    RestartingIconvFilter restarting_filter(sink);
    TableFilter table_filter(sink, stream.largest);
    if ((through == Through::iconv && !iconv_filter.ok()) ||
        (through == Through::iconv_restarting && !restarting_filter.ok()) ||
        (through == Through::table && !table_filter.ok())) {
        state.SkipWithError("iconv cannot convert CP932 to UTF-8");
        return;
    }
    for (auto _ : state) {
        sink.total = 0;
        switch (through) {
        case Through::copy:
            hand_over(sink, stream);
            break;
        case Through::table:
            table_filter.reset();
            hand_over(table_filter, stream);
            break;
        case Through::iconv:
            iconv_filter.reset();
            hand_over(iconv_filter, stream);
            calls = iconv_filter.calls;
            break;
        case Through::iconv_restarting:
            restarting_filter.reset();
            hand_over(restarting_filter, stream);
            calls = restarting_filter.calls;
            break;
        case Through::renderer: {
            Renderer renderer(sink, charset, ambiguous);
            hand_over(renderer, stream);
            break;
        }
        }
        out_bytes = sink.total;
        benchmark::DoNotOptimize(sink.buffer.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * stream.bytes));
    state.counters["pieces"] = static_cast<double>(stream.pieces.size());
    state.counters["bytes_in"] = static_cast<double>(stream.bytes);
    state.counters["bytes_out"] = static_cast<double>(out_bytes);
    state.counters["calls"] = static_cast<double>(calls);
}

// The peer's output, or the input, for one way of handing the stream over, on standard
// output: bench/run holds the peer's bytes against those of `iconv -c` on the same input.
int print_stream(const std::string& which, bool converted) {
    const Stream& stream = which == "whole" ? whole_stream() : which == "blocks" ? block_stream() : piece_stream();
    RecordingOutput recorded;
    IgnoringIconvFilter iconv_filter(recorded, stream.largest);
    if (!iconv_filter.ok()) return 1;
    hand_over(converted ? static_cast<ByteOutput&>(iconv_filter) : recorded, stream);
    std::fwrite(recorded.bytes.data(), 1, recorded.bytes.size(), stdout);
    return 0;
}

void add(const std::string& name, const Stream& (*stream)(), Through through,
         Charset charset = Charset::utf8, AmbiguousWidth ambiguous = AmbiguousWidth::narrow) {
    benchmark::RegisterBenchmark(name.c_str(), [=](benchmark::State& s) {
        replay(s, stream(), through, charset, ambiguous);
    });
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && (argv[1] == std::string("--print-iconv-ignore") || argv[1] == std::string("--print-input")))
        return print_stream(argv[2], argv[1] == std::string("--print-iconv-ignore"));
    const std::pair<const char*, const Stream& (*)()> streams[] = {
        {"whole", whole_stream}, {"blocks", block_stream}, {"pieces", piece_stream}};
    for (const auto& [name, stream] : streams) {
        const std::string prefix = std::string(name) + "/";
        add(prefix + "copy", stream, Through::copy);
        add(prefix + "table", stream, Through::table);
        add(prefix + "iconv", stream, Through::iconv);
        add(prefix + "iconv_restarting", stream, Through::iconv_restarting);
        add(prefix + "renderer", stream, Through::renderer);
    }
    // The other modes whole, and in pieces, where what each call costs shows.
    for (const auto& [name, stream] : {streams[0], streams[2]}) {
        const std::string prefix = std::string(name) + "/renderer_";
        add(prefix + "wide", stream, Through::renderer, Charset::utf8, AmbiguousWidth::wide);
        add(prefix + "unknown", stream, Through::renderer, Charset::utf8, AmbiguousWidth::unknown);
        add(prefix + "shift_jis", stream, Through::renderer, Charset::shift_jis);
        add(prefix + "euc_jp", stream, Through::renderer, Charset::euc_jp);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
