// bench_replay: runs the screens in-process on scripted keys and prints, as one JSON object,
// what the console handed over: the number of write calls (the count the console design
// requires: one per operation that writes bytes, one more per full 128-byte buffer, so one
// per typed byte), the bytes, where the typing pauses fell, and the pause per pair. bench/run compares these
// with what the real binary does.
//
//   bench_replay --print-session-keys        the keys of the full scripted session
//   bench_replay [--echo] [--render] [--offsets] [--dump FILE] (--session | --keys FILE)
//     --echo     keys are echoed, as on a keyboard
//     --render   through the UTF-8 renderer (ambiguous width narrow), as on a terminal
//     --offsets  also list the output offset at each typing pause
//     --dump     write the recorded bytes to FILE
//     --script   write the pieces as handed over, and the typing pauses between them, to
//                FILE, for bench_pty_feed --paced to hand a filter at the same moments:
//                each piece as its length (4 bytes, least significant first) and its
//                bytes, each pause as a length of 0
//     --repaint  (implies --render) then draw the last screen again from the renderer's model:
//                the bytes of that repaint against those of the original drawing (from
//                the last erase on), and the time one repaint takes
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/replay_rig.hpp"
#include "terminal/renderer.hpp"
#include "console/typing_pacer.hpp"
#include "shell/shell.hpp"

namespace {

int usage() {
    std::fputs("usage: bench_replay --print-session-keys\n"
               "       bench_replay [--echo] [--render] [--offsets] [--repaint] [--dump FILE] [--script FILE]\n"
               "                    (--session | --keys FILE)\n",
               stderr);
    return 2;
}

const char* ending_name(Ending e) {
    switch (e) {
    case Ending::program_ended:
        return "program_ended";
    case Ending::input_exhausted:
        return "input_exhausted";
    case Ending::output_failed:
        return "output_failed";
    }
    return "?";
}

// Where the renderer's bytes go: the recording, or a sink that only counts them.
struct Forward final : ByteOutput {
    ByteOutput* to = nullptr;
    void write(std::span<const std::uint8_t> bytes) override { to->write(bytes); }
};

struct Counter final : ByteOutput {
    std::size_t bytes = 0;
    void write(std::span<const std::uint8_t> chunk) override { bytes += chunk.size(); }
};

// The last screen drawn again from the model: its bytes against the original drawing's,
// then the time per repaint (the least and the median of batches of 50).
void print_repaint(Renderer& renderer, Forward& forward, const RecordingOutput& recorded) {
    const seq::Sequence erase = seq::csi(seq::ED_whole_display, seq::ED);
    const std::size_t from = recorded.bytes.rfind(erase.view());
    const std::size_t original = recorded.bytes.size() - (from == std::string::npos ? 0 : from);
    Counter counted;
    forward.to = &counted;
    renderer.repaint();
    const std::size_t repaint_bytes = counted.bytes;
    constexpr int batches = 60, per_batch = 50;
    std::vector<double> ns;
    for (int b = 0; b < batches; ++b) {
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < per_batch; ++i) renderer.repaint();
        ns.push_back(std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / per_batch);
    }
    std::sort(ns.begin(), ns.end());
    std::printf(", \"original_bytes\": %zu, \"repaint_bytes\": %zu, \"repaint_ns_min\": %.0f, \"repaint_ns_median\": %.0f",
                original, repaint_bytes, ns.front(), ns[ns.size() / 2]);
}

// The pieces in order, each pause after the piece that came before it.
bool write_script(const std::string& path, const RecordingOutput& recorded, const RecordingPacer& pacer) {
    std::ofstream file(path, std::ios::binary);
    const auto put_length = [&](std::size_t n) {
        const char bytes[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                               static_cast<char>(n >> 24)};
        file.write(bytes, sizeof bytes);
    };
    std::size_t offset = 0, pause = 0;
    const std::vector<std::size_t>& pauses = pacer.output_size_at_pause;
    for (const std::string& piece : recorded.writes) {
        for (; pause < pauses.size() && pauses[pause] <= offset; ++pause) put_length(0);
        put_length(piece.size());
        file.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        offset += piece.size();
    }
    for (; pause < pauses.size(); ++pause) put_length(0);
    return static_cast<bool>(file);
}

}  // namespace

int main(int argc, char** argv) {
    bool echo = false, render = false, offsets = false, repaint = false, have_keys = false;
    std::string keys, dump, script_file;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--print-session-keys") {
            std::fwrite(bench::full_session_keys.data(), 1, bench::full_session_keys.size(), stdout);
            return 0;
        } else if (arg == "--echo") {
            echo = true;
        } else if (arg == "--render") {
            render = true;
        } else if (arg == "--offsets") {
            offsets = true;
        } else if (arg == "--repaint") {
            repaint = render = true;
        } else if (arg == "--session") {
            keys = bench::full_session_keys;
            have_keys = true;
        } else if (arg == "--keys" && i + 1 < argc) {
            std::ifstream in(argv[++i], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "bench_replay: cannot read %s\n", argv[i]);
                return 1;
            }
            keys.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            have_keys = true;
        } else if (arg == "--dump" && i + 1 < argc) {
            dump = argv[++i];
        } else if (arg == "--script" && i + 1 < argc) {
            script_file = argv[++i];
        } else {
            return usage();
        }
    }
    if (!have_keys) return usage();

    RecordingOutput recorded;
    Forward forward;
    forward.to = &recorded;
    std::optional<Renderer> renderer;
    if (render) renderer.emplace(forward, Charset::utf8, AmbiguousWidth::narrow);
    ByteOutput& out = renderer ? static_cast<ByteOutput&>(*renderer) : recorded;
    ScriptedKeys script(keys);
    RecordingPacer pacer;
    pacer.out = &recorded;
    Console console(out, script, pacer, echo);
    const RunOutcome outcome = run_session(console);

    if (!dump.empty()) {
        std::ofstream file(dump, std::ios::binary);
        file.write(recorded.bytes.data(), static_cast<std::streamsize>(recorded.bytes.size()));
        if (!file) {
            std::fprintf(stderr, "bench_replay: cannot write %s\n", dump.c_str());
            return 1;
        }
    }

    if (!script_file.empty() && !write_script(script_file, recorded, pacer)) {
        std::fprintf(stderr, "bench_replay: cannot write %s\n", script_file.c_str());
        return 1;
    }

    std::printf("{\"writes\": %zu, \"bytes\": %zu, \"pauses\": %zu, \"keys_taken\": %zu, \"ending\": \"%s\", "
                "\"typing_pause_us\": %lld",
                recorded.writes.size(), recorded.bytes.size(), pacer.output_size_at_pause.size(), script.taken,
                ending_name(outcome.ending), static_cast<long long>(typing_pause_per_pair.count()));
    if (offsets) {
        std::fputs(", \"pause_offsets\": [", stdout);
        for (std::size_t i = 0; i < pacer.output_size_at_pause.size(); ++i)
            std::printf("%s%zu", i == 0 ? "" : ", ", pacer.output_size_at_pause[i]);
        std::fputs("]", stdout);
    }
    if (repaint) print_repaint(*renderer, forward, recorded);
    std::fputs("}\n", stdout);
    return 0;
}
