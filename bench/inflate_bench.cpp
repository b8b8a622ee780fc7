// In-memory inflate: the engine's decoder against zlib and libdeflate on the same raw deflate
// data, and the engine's CRC-32 against theirs.
//
// The corpus is built from files found on the machine: C and C++ headers (text) and shared
// libraries (binary), half of each, in sorted order so that a run on the same machine reads
// the same bytes. It is compressed once per level by zlib (raw deflate, levels 1, 6 and 9).
// Each decoder then inflates every stream several times; the best time counts. The engine
// runs as in an extraction: compressed input read in 32,768-byte chunks from a stream, the
// window flushed through the output buffer, each buffer checksummed and written (here to a
// stream that discards it). Its figures therefore include the CRC-32, so the peers are also
// timed with their own CRC-32 over the output ("+crc" columns).
//
// Usage: inflate_bench [MEGABYTES [REPEATS [engine]]]   (default 64 MB, 5 repeats; "engine"
// times the engine alone, for profiling)
#include "platform/stream.h"
#include "unzip/component.h"
#include "unzip/context.h"
#include "unzip/crc32.h"
#include "unzip/decoders.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// An output stream that only counts what it is given, as fast as a stream can be.
class TNullStream : public TStream {
public:
    int32_t Read(void*, int32_t) override { return 0; }
    int32_t Write(const void*, int32_t Count) override {
        FPosition += Count;
        return Count;
    }
    int64_t Seek(int64_t Offset, int Origin) override {
        if (Origin == soFromBeginning) FPosition = Offset;
        if (Origin == soFromCurrent) FPosition += Offset;
        return FPosition;
    }

private:
    int64_t FPosition = 0;
};

// Appends the files below Root whose names pass Wanted, in sorted order, until Out has grown
// by Budget bytes.
void Collect(const fs::path& Root, const std::function<bool(const fs::path&)>& Wanted,
             size_t Budget, std::string& Out) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(
             Root, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        if (it->is_regular_file(ec) && !it->is_symlink(ec) && Wanted(it->path()))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    const size_t limit = Out.size() + Budget;
    for (const fs::path& f : files) {
        if (Out.size() >= limit) break;
        std::ifstream in(f, std::ios::binary);
        std::string data{std::istreambuf_iterator<char>(in), {}};
        Out += data.substr(0, limit - Out.size());
    }
}

std::string Deflate(const std::string& In, int Level) {
    z_stream z{};
    deflateInit2(&z, Level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, In.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(In.data()));
    z.avail_in = static_cast<uInt>(In.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
        std::fprintf(stderr, "deflate failed\n");
        std::exit(1);
    }
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// CPU time of this thread: the build machines are shared, and time spent waiting for a core
// is not the decoder's.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

template <typename TFunc>
double BestSeconds(int Repeats, TFunc Func) {
    double best = 1e30;
    for (int r = 0; r < Repeats; ++r) {
        const double t0 = ThreadSeconds();
        Func();
        best = std::min(best, ThreadSeconds() - t0);
    }
    return best;
}

// The engine inflates Stream as an entry of Size bytes, Repeats times; returns the best time
// and the CRC-32 it computed. Only Inflate is timed: the component, the context and the input
// stream (which copies the data) are made before.
double EngineInflate(const std::string& Stream, size_t Size, int Repeats, uint32_t& Crc) {
    double best = 1e30;
    for (int r = 0; r < Repeats; ++r) {
        TZipExtractor zip;
        zip.SetDoProcessMessages(false);
        zip.FCurrentEntry.CompressionMethod = 8;
        zip.FCurrentEntry.CompressedSize = static_cast<int32_t>(Stream.size());
        zip.FCurrentEntry.UncompressedSize = static_cast<int32_t>(Size);
        TUnZipContext context(zip);
        TMemoryStream input(Stream);
        TNullStream output;
        context.ArchiveStream = &input;
        context.OutStream = &output;
        context.ResetForEntry();
        const double t0 = ThreadSeconds();
        Inflate(context);
        best = std::min(best, ThreadSeconds() - t0);
        Crc = ~zip.FRunningCRC;
    }
    return best;
}

bool ZlibInflate(const std::string& Stream, std::string& Out) {
    z_stream z{};
    inflateInit2(&z, -15);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Stream.data()));
    z.avail_in = static_cast<uInt>(Stream.size());
    z.next_out = reinterpret_cast<Bytef*>(Out.data());
    z.avail_out = static_cast<uInt>(Out.size());
    const int status = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return status == Z_STREAM_END;
}

double MBps(size_t Bytes, double Seconds) {
    return static_cast<double>(Bytes) / 1e6 / Seconds;
}

} // namespace

int main(int argc, char** argv) {
    const size_t megabytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 64;
    const int repeats = argc > 2 ? std::atoi(argv[2]) : 5;
    const bool engineOnly = argc > 3 && std::string(argv[3]) == "engine";
    const size_t total = megabytes * 1000 * 1000;

    std::string corpus;
    auto header = [](const fs::path& p) {
        const std::string e = p.extension().string();
        return e == ".h" || e == ".hpp" || e == ".hxx" || e == ".tcc" ||
               p.parent_path().filename() == "c++";
    };
    auto library = [](const fs::path& p) {
        return p.filename().string().find(".so") != std::string::npos;
    };
    Collect("/usr/include", header, total / 2, corpus);
    const size_t text = corpus.size();
    Collect("/usr/lib/x86_64-linux-gnu", library, total - corpus.size(), corpus);
    if (corpus.size() < 1000000) {
        std::fprintf(stderr, "corpus too small (%zu bytes)\n", corpus.size());
        return 1;
    }
    std::printf("corpus: %.1f MB (%.1f MB headers from /usr/include, %.1f MB shared libraries)\n",
                corpus.size() / 1e6, text / 1e6, (corpus.size() - text) / 1e6);
    std::printf("best of %d runs; MB/s of uncompressed output\n\n", repeats);

    const uint32_t expectedCrc = static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(corpus.data()), static_cast<uInt>(corpus.size())));
    std::string out(corpus.size(), '\0');
    libdeflate_decompressor* ld = libdeflate_alloc_decompressor();

    std::printf("%-6s %7s | %9s %9s %9s %9s %9s | %11s %11s\n", "level", "ratio", "engine", "zlib",
                "zlib+crc", "libdefl", "libd+crc", "eng/zlib+c", "eng/libd+c");
    for (int level : {1, 6, 9}) {
        const std::string stream = Deflate(corpus, level);
        uint32_t engineCrc = 0;
        const double te = EngineInflate(stream, corpus.size(), repeats, engineCrc);
        if (engineOnly) {
            std::printf("%-6d %6.1f%% | %9.0f%s\n", level, 100.0 * stream.size() / corpus.size(),
                        MBps(corpus.size(), te), engineCrc == expectedCrc ? "" : "  WRONG OUTPUT");
            continue;
        }
        bool zok = false;
        const double tz = BestSeconds(repeats, [&] { zok = ZlibInflate(stream, out); });
        const bool zsame = zok && out == corpus;
        uint32_t c = 0;
        const double tzc = BestSeconds(repeats, [&] {
            ZlibInflate(stream, out);
            c = static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(out.data()),
                                            static_cast<uInt>(out.size())));
        });
        libdeflate_result lr = LIBDEFLATE_BAD_DATA;
        const double tl = BestSeconds(repeats, [&] {
            lr = libdeflate_deflate_decompress(ld, stream.data(), stream.size(), out.data(),
                                               out.size(), nullptr);
        });
        const bool lsame = lr == LIBDEFLATE_SUCCESS && out == corpus;
        const double tlc = BestSeconds(repeats, [&] {
            libdeflate_deflate_decompress(ld, stream.data(), stream.size(), out.data(), out.size(),
                                          nullptr);
            c = libdeflate_crc32(0, out.data(), out.size());
        });
        if (engineCrc != expectedCrc || !zsame || !lsame || c != expectedCrc) {
            std::fprintf(stderr, "level %d: a decoder gave wrong output\n", level);
            return 1;
        }
        const size_t n = corpus.size();
        std::printf("%-6d %6.1f%% | %9.0f %9.0f %9.0f %9.0f %9.0f | %11.2f %11.2f\n", level,
                    100.0 * stream.size() / n, MBps(n, te), MBps(n, tz), MBps(n, tzc), MBps(n, tl),
                    MBps(n, tlc), tzc / te, tlc / te);
    }
    libdeflate_free_decompressor(ld);

    // CRC-32 alone over the corpus.
    const auto* bytes = reinterpret_cast<const uint8_t*>(corpus.data());
    uint32_t sink = 0;
    const double tOne = BestSeconds(repeats, [&] {
        uint32_t r = 0xFFFFFFFF;
        for (size_t i = 0; i < corpus.size(); ++i)
            r = CRCTable[(r ^ bytes[i]) & 0xFF] ^ (r >> 8);
        sink ^= r;
    });
    const double tEngine =
        BestSeconds(repeats, [&] { sink ^= UpdateCRC32(0xFFFFFFFF, bytes, corpus.size()); });
    const double tZlib = BestSeconds(repeats, [&] {
        sink ^= static_cast<uint32_t>(crc32(0, bytes, static_cast<uInt>(corpus.size())));
    });
    const double tLd =
        BestSeconds(repeats, [&] { sink ^= libdeflate_crc32(0, bytes, corpus.size()); });
    std::printf(
        "\nCRC-32 MB/s: engine %0.f, byte-at-a-time table %0.f, zlib %0.f, libdeflate %0.f  (%u)\n",
        MBps(corpus.size(), tEngine), MBps(corpus.size(), tOne), MBps(corpus.size(), tZlib),
        MBps(corpus.size(), tLd), sink & 1);
    return 0;
}
