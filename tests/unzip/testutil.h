// Small helpers shared by the engine's tests: a temporary directory, running the peer tools
// that make archives at test time, reading and writing files, and a field-by-field writer for
// crafted archives whose faults the peers would never produce.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testutil {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    explicit TempDir(const std::string& Prefix = "noxtest") {
        std::string tmpl = (fs::temp_directory_path() / (Prefix + ".XXXXXX")).string();
        if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(FPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& Path() const { return FPath; }
    // The full name of Name inside the directory.
    std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }

private:
    fs::path FPath;
};

// Quotes Text for the shell.
inline std::string Quote(const std::string& Text) {
    std::string out = "'";
    for (char c : Text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// Runs Command with sh in directory Dir (the current one when empty) and returns its exit
// status; its output goes to Output when given, else it is discarded.
inline int Run(const std::string& Command, const std::string& Dir = {},
               std::string* Output = nullptr) {
    std::string cmd = Dir.empty() ? Command : "cd " + Quote(Dir) + " && " + Command;
    cmd = "( " + cmd + " ) 2>&1";
    FILE* pipe = ::popen(cmd.c_str(), "r");
    if (pipe == nullptr) return -1;
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
        text.append(buf, n);
    const int status = ::pclose(pipe);
    if (Output != nullptr) *Output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Runs Command and fails the current test (with the command's output) when it does not exit 0.
inline void MustRun(const std::string& Command, const std::string& Dir = {}) {
    std::string output;
    const int status = Run(Command, Dir, &output);
    ASSERT_EQ(status, 0) << Command << "\n" << output;
}

// Runs a Python 3 program from the system's interpreter with Args as sys.argv[1:].
inline void MustRunPython(const std::string& Program, const std::vector<std::string>& Args = {},
                          const std::string& Dir = {}) {
    std::string cmd = "/usr/bin/python3 -c " + Quote(Program);
    for (const std::string& a : Args)
        cmd += " " + Quote(a);
    MustRun(cmd, Dir);
}

inline void WriteFile(const std::string& Name, const std::string& Bytes) {
    std::ofstream f(Name, std::ios::binary | std::ios::trunc);
    f.write(Bytes.data(), static_cast<std::streamsize>(Bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + Name);
}

inline std::string ReadFile(const std::string& Name) {
    std::ifstream f(Name, std::ios::binary);
    if (!f) throw std::runtime_error("cannot read " + Name);
    return {std::istreambuf_iterator<char>(f), {}};
}

// Moves the modification time of a file one minute forward, as touching it would, but surely
// different from the time it had even on file systems with coarse timestamps.
inline void Touch(const std::string& Name) {
    const auto t = fs::last_write_time(Name);
    fs::last_write_time(Name, t + std::chrono::minutes(1));
}

// CRC-32 of the ZIP format, bit by bit: independent of the engine's table-driven one.
inline uint32_t Crc32(const std::string& Bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : Bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

inline void Put16(std::string& Out, uint32_t V) {
    Out += static_cast<char>(V & 0xFF);
    Out += static_cast<char>((V >> 8) & 0xFF);
}

inline void Put32(std::string& Out, uint32_t V) {
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

// One entry of a crafted archive, stored (method 0). The fields default to what a careful
// writer puts there; tests change the one that shows their fault.
struct CraftEntry {
    std::string Name;
    std::string Data;
    uint16_t VersionMadeBy = 0x031E; // Unix, 3.0
    uint16_t VersionNeeded = 10;
    uint16_t Flags = 0;
    uint32_t DosDateTime = 0x5A2B6000; // 2025-01-11 12:00:00
    std::string LocalExtra;
    std::string CentralExtra;
    std::string Comment;
    uint16_t DiskNumberStart = 0;
    uint32_t ExternalAttributes = 0x81A40000; // regular file, rw-r--r--
};

// The local header of E followed by its name, extra field and data.
inline std::string LocalRecord(const CraftEntry& E) {
    std::string out;
    Put32(out, 0x04034B50);
    Put16(out, E.VersionNeeded);
    Put16(out, E.Flags);
    Put16(out, 0); // method: stored
    Put32(out, E.DosDateTime);
    Put32(out, Crc32(E.Data));
    Put32(out, static_cast<uint32_t>(E.Data.size()));
    Put32(out, static_cast<uint32_t>(E.Data.size()));
    Put16(out, static_cast<uint32_t>(E.Name.size()));
    Put16(out, static_cast<uint32_t>(E.LocalExtra.size()));
    return out + E.Name + E.LocalExtra + E.Data;
}

// The central record of E whose local header lies at Offset. DeclaredExtra overrides the
// extra field length written (a record can claim an extra field that is not there).
inline std::string CentralRecord(const CraftEntry& E, uint32_t Offset, int DeclaredExtra = -1) {
    std::string out;
    Put32(out, 0x02014B50);
    Put16(out, E.VersionMadeBy);
    Put16(out, E.VersionNeeded);
    Put16(out, E.Flags);
    Put16(out, 0);
    Put32(out, E.DosDateTime);
    Put32(out, Crc32(E.Data));
    Put32(out, static_cast<uint32_t>(E.Data.size()));
    Put32(out, static_cast<uint32_t>(E.Data.size()));
    Put16(out, static_cast<uint32_t>(E.Name.size()));
    Put16(out, DeclaredExtra >= 0 ? static_cast<uint32_t>(DeclaredExtra)
                                  : static_cast<uint32_t>(E.CentralExtra.size()));
    Put16(out, static_cast<uint32_t>(E.Comment.size()));
    Put16(out, E.DiskNumberStart);
    Put16(out, 0); // internal attributes
    Put32(out, E.ExternalAttributes);
    Put32(out, Offset);
    return out + E.Name + E.CentralExtra + E.Comment;
}

inline std::string EndRecord(uint16_t Entries, uint32_t CentralSize, uint32_t CentralOffset,
                             const std::string& Comment = {}, uint16_t ThisDisk = 0,
                             uint16_t CentralStartDisk = 0) {
    std::string out;
    Put32(out, 0x06054B50);
    Put16(out, ThisDisk);
    Put16(out, CentralStartDisk);
    Put16(out, Entries);
    Put16(out, Entries);
    Put32(out, CentralSize);
    Put32(out, CentralOffset);
    Put16(out, static_cast<uint32_t>(Comment.size()));
    return out + Comment;
}

// A whole single-part archive of Entries, written after Prefix (whose length the offsets do not
// count, as when a stub is put in front without adjusting them when AdjustOffsets is false).
struct CraftedZip {
    std::string Bytes;
    std::vector<uint32_t> LocalOffsets; // as stored in the central records
    uint32_t CentralOffset = 0;         // as stored in the end record
    std::string Central;                // the central directory alone
};

inline CraftedZip CraftZip(const std::vector<CraftEntry>& Entries, const std::string& Comment = {},
                           const std::string& Prefix = {}, bool AdjustOffsets = true) {
    CraftedZip z;
    z.Bytes = Prefix;
    const uint32_t shift = AdjustOffsets ? 0 : static_cast<uint32_t>(Prefix.size());
    for (const CraftEntry& e : Entries) {
        z.LocalOffsets.push_back(static_cast<uint32_t>(z.Bytes.size()) - shift);
        z.Bytes += LocalRecord(e);
    }
    z.CentralOffset = static_cast<uint32_t>(z.Bytes.size()) - shift;
    for (size_t i = 0; i < Entries.size(); ++i)
        z.Central += CentralRecord(Entries[i], z.LocalOffsets[i]);
    z.Bytes += z.Central;
    z.Bytes += EndRecord(static_cast<uint16_t>(Entries.size()),
                         static_cast<uint32_t>(z.Central.size()), z.CentralOffset, Comment);
    return z;
}

// The traditional cipher as the ZIP application note gives it, written here independently of
// the engine (its CRC step bit by bit) to encrypt test data and to find lucky passwords.
struct TestCipher {
    uint32_t K0 = 0x12345678, K1 = 0x23456789, K2 = 0x34567890;

    explicit TestCipher(const std::string& Pass) {
        for (char c : Pass)
            Update(static_cast<uint8_t>(c));
    }
    static uint32_t CrcStep(uint32_t X, uint8_t B) {
        X ^= B;
        for (int k = 0; k < 8; ++k)
            X = (X >> 1) ^ (0xEDB88320u & (0u - (X & 1u)));
        return X;
    }
    void Update(uint8_t Plain) {
        K0 = CrcStep(K0, Plain);
        K1 = (K1 + (K0 & 0xFF)) * 134775813u + 1;
        K2 = CrcStep(K2, static_cast<uint8_t>(K1 >> 24));
    }
    uint8_t Key() const {
        const uint32_t t = (K2 & 0xFFFF) | 2;
        return static_cast<uint8_t>((t * (t ^ 1)) >> 8);
    }
    std::string Encrypt(const std::string& Plain) {
        std::string out = Plain;
        for (char& c : out) {
            const auto p = static_cast<uint8_t>(c);
            c = static_cast<char>(p ^ Key());
            Update(p);
        }
        return out;
    }
    std::string Decrypt(const std::string& Cipher) {
        std::string out = Cipher;
        for (char& c : out) {
            const auto p = static_cast<uint8_t>(static_cast<uint8_t>(c) ^ Key());
            c = static_cast<char>(p);
            Update(p);
        }
        return out;
    }
};

// A fixed pseudo-random sequence (xorshift), the same on every platform.
struct TRandom {
    uint32_t State;
    uint32_t Next(uint32_t Below) {
        State ^= State << 13;
        State ^= State >> 17;
        State ^= State << 5;
        return State % Below;
    }
};

} // namespace testutil
