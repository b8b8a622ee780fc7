// Traditional decryption: archives that other tools encrypt at test time (Info-ZIP zip -P, also
// from a pipe so that the entry has a data descriptor, 7-Zip's ZipCrypto, zipcloak) extracted
// with the right password, a wrong one and a wrong one corrected through OnBadPassword; the key
// state carried from chunk to chunk; a header cut short by the end of the archive; and a wrong
// password that passes the header check and is refused by the CRC.
#include "testutil.h"

#include "platform/host.h"
#include "unzip/component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace testutil;
using Lines = std::vector<std::string>;

// Every peer command in the first test spells out the same text, so changing this means changing
// those commands too.
constexpr const char* Password = "PASS";

// A stored entry of a crafted archive: Data is what the archive holds (the encryption header
// and the encrypted bytes for an encrypted entry), Crc and Size describe the plain contents.
struct Stored {
    std::string Name;
    std::string Data;
    uint32_t Crc;
    uint32_t Size;
    // The tests set 1 here for an encrypted entry; that flag value, with bit 3 clear, makes the
    // check byte the high byte of Crc.
    uint16_t Flags = 0;
    // The local header's extra field length as written, whatever follows the name.
    uint16_t LocalExtraLength = 0;
};

// Writes the 30 fixed bytes of a local header and the name, with method 0. The compressed size is
// Data's size, so it counts an encryption header held in Data. No extra bytes are written,
// whatever LocalExtraLength claims, so the claimed field covers whatever the caller puts next.
std::string LocalHeader(const Stored& E) {
    std::string out;
    Put32(out, 0x04034B50);
    Put16(out, 20);
    Put16(out, E.Flags);
    Put16(out, 0);
    Put32(out, 0x5A2B6000);
    Put32(out, E.Crc);
    Put32(out, static_cast<uint32_t>(E.Data.size()));
    Put32(out, E.Size);
    Put16(out, static_cast<uint32_t>(E.Name.size()));
    Put16(out, E.LocalExtraLength);
    return out + E.Name;
}

// Writes the central record for E, pointing at the local header at Offset. Its extra field and
// comment are always empty, so the record is 46 bytes plus the name.
std::string CentralHeader(const Stored& E, uint32_t Offset) {
    std::string out;
    Put32(out, 0x02014B50);
    Put16(out, 0x031E);
    Put16(out, 20);
    Put16(out, E.Flags);
    Put16(out, 0);
    Put32(out, 0x5A2B6000);
    Put32(out, E.Crc);
    Put32(out, static_cast<uint32_t>(E.Data.size()));
    Put32(out, E.Size);
    Put16(out, static_cast<uint32_t>(E.Name.size()));
    for (int i = 0; i < 4; ++i)
        Put16(out, 0); // extra, comment, disk, internal attributes
    Put32(out, 0x81A40000);
    Put32(out, Offset);
    return out + E.Name;
}

// Records the events of a run and answers OnBadPassword from a table: the password given for
// each password offered (an offer missing from the table is answered with the same password).
struct Recorder {
    Lines Log;
    std::map<std::string, std::string> Answers;

    // Each call replaces every handler. Calling it again with false keeps the same Log but removes
    // a password handler attached before.
    void Attach(TZipExtractor& Zip, bool WithPasswordHandler = true) {
        Zip.OnStartUnZip = [this](TZipExtractor&, int32_t Index, std::string& FName, bool&) {
            Log.push_back("StartUnZip " + std::to_string(Index) + " " +
                          FName.substr(FName.rfind('/') + 1));
        };
        Zip.OnEndUnZip = [this](TZipExtractor&, int32_t Index, const std::string& FName) {
            Log.push_back("EndUnZip " + std::to_string(Index) + " " +
                          FName.substr(FName.rfind('/') + 1));
        };
        Zip.OnSkippingFile = [this](TZipExtractor&, TSkipReason Reason, const std::string& FName,
                                    int32_t Index, bool&) {
            Log.push_back("Skipping " + std::to_string(static_cast<int>(Reason)) + " " + FName +
                          " " + std::to_string(Index));
        };
        Zip.OnUnZipComplete = [this](TZipExtractor&, int32_t Count) {
            Log.push_back("UnZipComplete " + std::to_string(Count));
        };
        // Cleared first so that Attach(Zip, false) leaves no earlier OnBadPassword in place.
        Zip.OnBadPassword = nullptr;
        if (WithPasswordHandler) {
            Zip.OnBadPassword = [this](TZipExtractor&, int32_t Index, std::string& NewPassword) {
                // An offer missing from Answers is handed back unchanged, which the tests use to
                // make the component give up on an entry.
                const auto answer = Answers.find(NewPassword);
                const std::string given = answer == Answers.end() ? NewPassword : answer->second;
                Log.push_back("BadPassword " + std::to_string(Index) + " '" + NewPassword +
                              "' -> '" + given + "'");
                NewPassword = given;
            };
        }
    }
    // rfind(Prefix, 0) can only match at position 0, so this counts the lines that start with
    // Prefix.
    int Count(const std::string& Prefix) const {
        int n = 0;
        for (const std::string& l : Log)
            n += l.rfind(Prefix, 0) == 0 ? 1 : 0;
        return n;
    }
};

// A linear congruential sequence keeping the top byte of each state, so the same Seed always gives
// the same bytes. RandomBytes(11, seed) in the last test relies on that.
std::string RandomBytes(size_t N, uint32_t Seed) {
    std::string out(N, '\0');
    for (char& c : out) {
        Seed = Seed * 1103515245u + 12345u;
        c = static_cast<char>(Seed >> 24);
    }
    return out;
}

// Answers zipcloak's two password questions on a terminal of its own.
constexpr const char* CloakProgram = R"(
import os, pty, sys, time
pid, fd = pty.fork()
if pid == 0:
    os.execvp("zipcloak", ["zipcloak", sys.argv[1]])
seen, answered, deadline = b"", 0, time.time() + 30
while time.time() < deadline:
    try:
        chunk = os.read(fd, 1024)
    except OSError:
        break
    if not chunk:
        break
    seen += chunk
    while seen.lower().count(b"password") > answered:
        time.sleep(0.1)
        os.write(fd, sys.argv[2].encode() + b"\n")
        answered += 1
_, status = os.waitpid(pid, 0)
sys.exit(os.waitstatus_to_exitcode(status) if answered >= 2 else 3)
)";

class Decryption : public ::testing::Test {
protected:
    void SetUp() override {
        // Resets the host hooks, so a ProcessMessages or MessageBox stub from another test cannot
        // answer here.
        platform::Host() = platform::HostHooks{};
        fs::create_directories(Temp / "docs");
        Files["docs/small.txt"] = "a few words\n";
        Files["docs/random.bin"] = RandomBytes(70000, 17);
        std::string text;
        // Lines are added until the text reaches at least 100,000 bytes.
        for (int i = 0; text.size() < 100000; ++i)
            text += "line " + std::to_string(i) + " of the text\n";
        Files["docs/text.txt"] = text;
        for (const auto& [name, data] : Files)
            WriteFile(Temp / name, data);
    }
    void TearDown() override { platform::Host() = platform::HostHooks{}; }

    // Dest is removed first, so checkTree with Extracted false sees only what this run wrote.
    // DoAll selects every entry, and Always keeps existing files from stopping a run.
    TZipExtractor& Open(TZipExtractor& Zip, const std::string& Archive, const std::string& Dest) {
        fs::remove_all(Dest);
        Zip.SetZipName(Archive);
        Zip.SetDestDir(Dest);
        Zip.SetDoAll(true);
        Zip.SetRecreateDirs(true);
        Zip.SetDoProcessMessages(false);
        Zip.SetOverwriteMode(TUZOverwriteMode::Always);
        return Zip;
    }

    TempDir Temp;
    std::map<std::string, std::string> Files;
};

TEST_F(Decryption, ArchivesEncryptedByOtherTools) {
    struct {
        const char* What;
        std::string Command;
        bool DataDescriptor; // the check byte comes from the time
    } peers[] = {
        {"zip -P, stored", "zip -q -r -0 -P PASS a.zip docs", true},
        {"zip -P, deflated", "zip -q -r -6 -P PASS a.zip docs", true},
        {"zip -P from a pipe", "zip -q -P PASS a.zip - < docs/text.txt", true},
        {"7-Zip ZipCrypto, stored", "7zz a -tzip -mem=ZipCrypto -pPASS -mx0 a.zip docs", false},
        {"7-Zip ZipCrypto, deflated", "7zz a -tzip -mem=ZipCrypto -pPASS -mx5 a.zip docs", false},
        {"zipcloak",
         "zip -q -r a.zip docs && /usr/bin/python3 -c " + Quote(CloakProgram) + " a.zip PASS",
         false},
    };
    for (const auto& peer : peers) {
        SCOPED_TRACE(peer.What);
        fs::remove(Temp / "a.zip");
        // The peer's own test run must pass before the component is judged, so a failure below
        // points at the component and not at the archive.
        MustRun(peer.Command, Temp.Path());
        ASSERT_EQ(testutil::Run("unzip -P PASS -tq a.zip", Temp.Path().string()), 0)
            << "the peer's own check";
        const std::string archive = Temp / "a.zip";

        // What the archive holds: the encrypted files by archive path, their contents, and
        // the number of directory entries.
        std::map<std::string, std::string> want; // archive path -> contents
        int dirs = 0;
        {
            // The directory is read alone first, to find which files each peer stored and which
            // entries are directories.
            TZipExtractor zip;
            zip.SetZipName(archive);
            zip.OpenZipFile();
            for (int32_t i = 0; i < zip.Count(); ++i) {
                const TZipHeaderInfo& e = zip.Entry(i);
                if (e.FileName.empty()) {
                    ++dirs;
                    continue;
                }
                EXPECT_TRUE(e.Encrypted()) << e.FileName;
                EXPECT_EQ(e.HasDataDescriptor(), peer.DataDescriptor) << e.FileName;
                // An entry named "-" is the one zip made from the pipe, and its contents are
                // docs/text.txt.
                const std::string source =
                    e.FileName == "-" ? "docs/text.txt" : "docs/" + e.FileName;
                want[e.Directory + e.FileName] = Files.at(source);
            }
        }
        const int files = static_cast<int>(want.size());
        ASSERT_GT(files, 0);

        auto checkTree = [&](const std::string& Dest, bool Extracted) {
            for (const auto& [path, data] : want) {
                std::string local = path;
                for (char& c : local)
                    if (c == '\\') c = '/';
                if (Extracted)
                    EXPECT_TRUE(fs::exists(Dest + "/" + local) &&
                                ReadFile(Dest + "/" + local) == data)
                        << path;
                else
                    EXPECT_FALSE(fs::exists(Dest + "/" + local)) << path;
            }
        };

        {
            SCOPED_TRACE("the right password, supplied once and kept for later entries and runs");
            TZipExtractor zip;
            Recorder rec;
            rec.Answers = {{"", Password}};
            rec.Attach(zip);
            // UnZip's count includes the directory entries, so a full run gives files + dirs.
            EXPECT_EQ(Open(zip, archive, Temp / "right").UnZip(), files + dirs);
            // A single BadPassword means the password given for the first entry was kept for all
            // the others.
            EXPECT_EQ(rec.Count("BadPassword"), 1);
            EXPECT_EQ(rec.Count("EndUnZip"), files);
            checkTree(Temp / "right", true);

            // The second run has no password handler, so it can succeed only if the component kept
            // the password from the first run.
            rec.Attach(zip, false);
            EXPECT_EQ(Open(zip, archive, Temp / "again").UnZip(), files + dirs);
            checkTree(Temp / "again", true);
        }
        {
            SCOPED_TRACE("a wrong password");
            TZipExtractor zip;
            Recorder rec;
            rec.Answers = {{"", "wrong"}};
            rec.Attach(zip);
            // No file is written, so only the directory entries count.
            EXPECT_EQ(Open(zip, archive, Temp / "wrong").UnZip(), dirs);
            // The first entry is offered the empty password, then "wrong"; the others start
            // with "wrong", kept from the first.
            EXPECT_EQ(rec.Count("BadPassword"), files + 1);
            EXPECT_EQ(rec.Count("EndUnZip"), 0);
            Lines skipped, wantSkipped;
            for (const std::string& l : rec.Log)
                if (l.rfind("Skipping", 0) == 0) skipped.push_back(l.substr(0, l.rfind(' ')));
            for (const auto& [path, data] : want)
                wantSkipped.push_back("Skipping 0 " + path);
            std::sort(skipped.begin(), skipped.end());
            EXPECT_EQ(skipped, wantSkipped) << "PasswordRejected with the archive path";
            checkTree(Temp / "wrong", false);
        }
        {
            SCOPED_TRACE("a wrong password corrected through OnBadPassword");
            TZipExtractor zip;
            Recorder rec;
            // The first offer is answered "wrong" and the offer of "wrong" is answered with the
            // right password, so exactly two calls are expected.
            rec.Answers = {{"", "wrong"}, {"wrong", Password}};
            rec.Attach(zip);
            EXPECT_EQ(Open(zip, archive, Temp / "corrected").UnZip(), files + dirs);
            ASSERT_EQ(rec.Count("BadPassword"), 2);
            EXPECT_EQ(rec.Count("Skipping"), 0);
            checkTree(Temp / "corrected", true);
        }
    }
}

TEST_F(Decryption, ChunksOfAnySizeDecryptTheSame) {
    // Stored, so the entry data is exactly the 12-byte encryption header followed by the encrypted
    // file.
    MustRun("zip -q -0 -P PASS a.zip docs/random.bin", Temp.Path());
    TZipExtractor reader;
    reader.SetZipName(Temp / "a.zip");
    reader.OpenZipFile();
    const TZipHeaderInfo& e = reader.Entry(0);
    const std::string bytes = ReadFile(Temp / "a.zip");
    // The name and extra lengths sit at offsets 26 and 28 of the local header, and the data starts
    // right after the 30 fixed bytes, the name and the extra field.
    const size_t local = e.LocalHeaderOffset;
    const size_t nameLength =
        static_cast<uint8_t>(bytes[local + 26]) | static_cast<uint8_t>(bytes[local + 27]) << 8;
    const size_t extraLength =
        static_cast<uint8_t>(bytes[local + 28]) | static_cast<uint8_t>(bytes[local + 29]) << 8;
    const std::string data =
        bytes.substr(local + 30 + nameLength + extraLength, static_cast<size_t>(e.CompressedSize));
    const std::string& plain = Files["docs/random.bin"];
    ASSERT_EQ(data.size(), plain.size() + 12);
    const uint8_t checkByte = static_cast<uint8_t>(e.FileDateTime >> 8); // zip -P sets bit 3

    // Chunks of 32768 give 32768, 32768 and then 4464 bytes of the 70,000, so a short last chunk
    // is covered. Chunks of 1 carry the key state across every byte.
    for (const size_t chunk : {size_t{1}, size_t{7}, size_t{32768}, plain.size()}) {
        SCOPED_TRACE("chunks of " + std::to_string(chunk));
        // A fresh extractor for each chunk size, so every pass starts its keys from the password.
        TZipExtractor zip;
        std::string header = data.substr(0, 12);
        EXPECT_EQ(zip.DecryptHeader(Password, reinterpret_cast<uint8_t*>(header.data())),
                  checkByte);
        std::string rest = data.substr(12);
        for (size_t at = 0; at < rest.size(); at += chunk)
            zip.DecryptBuffer(reinterpret_cast<uint8_t*>(rest.data() + at),
                              static_cast<int32_t>(std::min(chunk, rest.size() - at)));
        EXPECT_TRUE(rest == plain);
    }
}

TEST_F(Decryption, AHeaderCutShortByTheEndOfTheArchiveNeverPasses) {
    // The local header of the encrypted entry claims an extra field that runs up to four bytes
    // before the end of the archive (the last four bytes of its comment), so only four bytes of
    // the encryption header can be read. The password "lucky" would pass the check if those
    // four bytes, followed by zeros, were taken for a whole header.
    const Stored first{"first.txt", "plain", Crc32("plain"), 5};
    Stored locked{"locked.txt", std::string(20, 'x'), 0x12345678, 8, 1};
    const std::string comment = "ABCD";
    std::string lucky;
    // Tries "lucky0", "lucky1", … until one decrypts the four comment bytes and eight zeros to a
    // last byte of 0x12.
    for (int i = 0; lucky.empty(); ++i) {
        const std::string candidate = "lucky" + std::to_string(i);
        if (TestCipher(candidate).Decrypt(comment + std::string(8, '\0')).back() == 0x12)
            lucky = candidate;
    }
    const std::string head = LocalHeader(first) + first.Data;
    std::string central =
        CentralHeader(first, 0) + CentralHeader(locked, static_cast<uint32_t>(head.size()));
    // The central directory is put straight after locked's local header, so none of locked's 20
    // data bytes are in the file.
    const std::string end =
        EndRecord(2, static_cast<uint32_t>(central.size()),
                  static_cast<uint32_t>(head.size() + LocalHeader(locked).size()), comment);
    // Set only after the sizes are known; the local header's length does not depend on this value.
    // The extra field then covers the central directory and all of the end record but the last
    // four bytes, which are the comment, leaving only those four for the encryption header.
    locked.LocalExtraLength = static_cast<uint16_t>(central.size() + end.size() - 4);
    WriteFile(Temp / "cut.zip", head + LocalHeader(locked) + central + end);

    TZipExtractor zip;
    Recorder rec;
    // The third offer, of lucky itself, is missing from the table and comes back unchanged, which
    // makes the component give up on the entry.
    rec.Answers = {{"", "a"}, {"a", lucky}};
    rec.Attach(zip);
    // Only first.txt is extracted.
    EXPECT_EQ(Open(zip, Temp / "cut.zip", Temp / "out").UnZip(), 1);
    EXPECT_EQ(rec.Log,
              (Lines{"StartUnZip 0 first.txt", "EndUnZip 0 first.txt", "StartUnZip 1 locked.txt",
                     "BadPassword 1 '' -> 'a'", "BadPassword 1 'a' -> '" + lucky + "'",
                     "BadPassword 1 '" + lucky + "' -> '" + lucky + "'", "Skipping 0 locked.txt 1",
                     "UnZipComplete 1"}));
    EXPECT_FALSE(fs::exists(Temp / "out/locked.txt"));
}

TEST_F(Decryption, AWrongPasswordThatPassesTheHeaderCheckIsRefusedByTheCrc) {
    const std::string plain = "what only the right password should reveal\n";
    const uint32_t crc = Crc32(plain);
    // With flags 1 and bit 3 clear, the check byte is the CRC's high byte.
    const auto checkByte = static_cast<char>(crc >> 24);
    // A header whose check the empty password fails, then a wrong password that passes it
    // (about one in 256 does).
    std::string header;
    // Retries with the next seed until the empty password fails the check on this header, so the
    // first offer is refused by the header and not by the CRC.
    for (uint32_t seed = 1;; ++seed) {
        header = RandomBytes(11, seed) + checkByte;
        const std::string encrypted = TestCipher("right").Encrypt(header);
        if (TestCipher("").Decrypt(encrypted).back() != checkByte) {
            header = encrypted;
            break;
        }
    }
    std::string lucky;
    // Finds a wrong password whose decryption of the header ends in the check byte, so only the
    // CRC can tell it from the right one.
    for (int i = 0; lucky.empty(); ++i) {
        const std::string candidate = "wrong" + std::to_string(i);
        if (TestCipher(candidate).Decrypt(header).back() == checkByte) lucky = candidate;
    }
    TestCipher cipher("right");
    // Decrypting the 12 header bytes moves the keys on to where the entry data starts, so the
    // Encrypt below continues the same key stream.
    cipher.Decrypt(header); // the keys as the header leaves them
    const Stored entry{"a.txt", header + cipher.Encrypt(plain), crc,
                       static_cast<uint32_t>(plain.size()), 1};
    const std::string local = LocalHeader(entry) + entry.Data;
    const std::string central = CentralHeader(entry, 0);
    WriteFile(Temp / "lucky.zip", local + central +
                                      EndRecord(1, static_cast<uint32_t>(central.size()),
                                                static_cast<uint32_t>(local.size())));
    // unzip must accept the crafted archive with "right", so the archive itself is well formed.
    ASSERT_EQ(testutil::Run("unzip -P right -tq lucky.zip", Temp.Path().string()), 0)
        << "the peer accepts it";

    struct {
        const char* What;
        std::map<std::string, std::string> Answers;
        Lines Want;
        bool Extracted;
    } cases[] = {
        {"then the right one: the entry starts again",
         {{"", lucky}, {lucky, "right"}},
         {"StartUnZip 0 a.txt", "BadPassword 0 '' -> '" + lucky + "'",
          "BadPassword 0 '" + lucky + "' -> 'right'", "StartUnZip 0 a.txt", "EndUnZip 0 a.txt",
          "UnZipComplete 1"},
         true},
        {"and nothing better",
         {{"", lucky}},
         {"StartUnZip 0 a.txt", "BadPassword 0 '' -> '" + lucky + "'",
          "BadPassword 0 '" + lucky + "' -> '" + lucky + "'", "Skipping 0 a.txt 0",
          "UnZipComplete 0"},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        TZipExtractor zip;
        Recorder rec;
        rec.Answers = c.Answers;
        rec.Attach(zip);
        // The return value is not checked here; the log and the output file tell both outcomes
        // apart.
        Open(zip, Temp / "lucky.zip", Temp / "out").UnZip();
        EXPECT_EQ(rec.Log, c.Want);
        if (c.Extracted)
            EXPECT_EQ(ReadFile(Temp / "out/a.txt"), plain);
        else
            EXPECT_FALSE(fs::exists(Temp / "out/a.txt")) << "the garbage was not left behind";
    }
}

} // namespace
