// The directory reader: archives made at test time by Info-ZIP zip and Python's zipfile
// (compared with what zipfile itself reads from them), split sets made by zip -s, byte-cut
// sets made by split -b, and crafted archives for the damage the reader rescues: a stub in
// front without adjusted offsets, an end record hidden by appended data, duplicate central
// records, an extra field declared but missing, a false local header, the ".zfc" side file.
#include "testutil.h"

#include "platform/host.h"
#include "support/bufferstream.h"
#include "unzip/bytecut.h"
#include "unzip/component.h"
#include "unzip/messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using namespace testutil;

// What a listing shows of one entry. Offsets and comments are compared too; a split set is
// compared with the joined archive, whose offsets differ, with Offsets off.
struct Row {
    uint32_t Offset = 0;
    uint32_t Crc = 0;
    uint32_t CompressedSize = 0;
    uint32_t Size = 0;
    std::string Name;
    std::string Comment;
    bool operator==(const Row&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << "{" << r.Offset << " " << std::hex << r.Crc << std::dec << " " << r.CompressedSize
              << " " << r.Size << " " << r.Name << " '" << r.Comment << "'}";
}

struct Listing {
    std::vector<Row> Rows; // in physical order
    std::string Comment;
};

std::string FromHex(const std::string& Hex) {
    std::string out;
    for (size_t i = 0; i + 1 < Hex.size(); i += 2)
        out += static_cast<char>(std::stoi(Hex.substr(i, 2), nullptr, 16));
    return out;
}

// The oracle: Python's zipfile reading Archive, entries in the order of their local headers.
Listing PythonListing(const std::string& Archive) {
    static const char* Program = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
print("C\t" + z.comment.hex())
for i in z.infolist():
    print("E\t%d\t%d\t%d\t%d\t%s\t%s" % (i.header_offset, i.CRC, i.compress_size, i.file_size,
          i.filename, i.comment.hex()))
)";
    std::string out;
    EXPECT_EQ(Run("/usr/bin/python3 -c " + Quote(Program) + " " + Quote(Archive), {}, &out), 0)
        << out;
    Listing l;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        std::string field;
        while (std::getline(fields, field, '\t'))
            f.push_back(field);
        if (f.size() == 2 && f[0] == "C") l.Comment = FromHex(f[1]);
        if (f.size() == 1 && f[0] == "C") l.Comment.clear();
        if (f.size() >= 6 && f[0] == "E")
            l.Rows.push_back(
                {static_cast<uint32_t>(std::stoul(f[1])), static_cast<uint32_t>(std::stoul(f[2])),
                 static_cast<uint32_t>(std::stoul(f[3])), static_cast<uint32_t>(std::stoul(f[4])),
                 f[5], f.size() > 6 ? FromHex(f[6]) : ""});
    }
    std::stable_sort(l.Rows.begin(), l.Rows.end(),
                     [](const Row& a, const Row& b) { return a.Offset < b.Offset; });
    return l;
}

std::string SlashPath(const TZipHeaderInfo& E) {
    std::string p = E.Directory + E.FileName;
    std::replace(p.begin(), p.end(), '\\', '/');
    return p;
}

// What the component read, in the order of FEntryList, comments fetched through the component.
Listing ComponentListing(TZipExtractor& Zip) {
    Listing l;
    EXPECT_EQ(Zip.SortMode(), ByNone) << "the listing walks the archive-order view";
    for (int32_t i = 0; i < Zip.Count(); ++i) {
        const TZipHeaderInfo& e = Zip.Entry(i);
        l.Rows.push_back({e.LocalHeaderOffset, e.CRC32, static_cast<uint32_t>(e.CompressedSize),
                          static_cast<uint32_t>(e.UncompressedSize), SlashPath(e),
                          Zip.EntryComment(i)});
    }
    l.Comment = Zip.ZipComment();
    return l;
}

std::vector<std::string> Names(TZipExtractor& Zip) {
    std::vector<std::string> names;
    for (int32_t i = 0; i < Zip.Count(); ++i)
        names.push_back(SlashPath(Zip.Entry(i)));
    return names;
}

void ExpectSameListing(const Listing& Got, const Listing& Want, bool Offsets = true) {
    EXPECT_EQ(Got.Comment, Want.Comment);
    ASSERT_EQ(Got.Rows.size(), Want.Rows.size());
    for (size_t i = 0; i < Got.Rows.size(); ++i) {
        Row g = Got.Rows[i], w = Want.Rows[i];
        if (!Offsets) g.Offset = w.Offset = 0;
        EXPECT_EQ(g, w) << "entry " << i;
    }
}

// The class and message of the exception that Action raises; empty when it raises none.
template <class F>
std::string Outcome(F Action) {
    try {
        Action();
        return {};
    } catch (const Exception& e) {
        // A class at namespace scope is mangled as its length followed by its name.
        const std::string mangled = typeid(e).name();
        return mangled.substr(mangled.find_first_not_of("0123456789")) + ": " + e.Message();
    }
}

// Reads the directory of Name the way every operation does.
void Open(TZipExtractor& Zip, const std::string& Name) {
    Zip.SetZipName(Name);
    Zip.OpenZipFile();
    Zip.CloseZipFile();
}

// A few files for the peers to archive: text, an empty file, a directory, and data that
// neither compresses nor fits in one 64 KiB part.
void MakeTree(const TempDir& Dir, int RandomBytes = 0) {
    fs::create_directories(Dir.Path() / "top/sub/empty");
    WriteFile(Dir / "top/a.txt", std::string(3000, 'a') + "end\n");
    WriteFile(Dir / "top/sub/b.txt", "bee\n");
    WriteFile(Dir / "top/sub/zero.txt", "");
    if (RandomBytes > 0) {
        std::string r(static_cast<size_t>(RandomBytes), '\0');
        uint32_t x = 12345;
        for (char& c : r) {
            x = x * 1103515245u + 12345u;
            c = static_cast<char>(x >> 24);
        }
        WriteFile(Dir / "top/random.bin", r);
    }
}

// Marks the directory held now, so that a test can tell whether it was read again since:
// entries read anew are never selected.
void MarkDirectory(TZipExtractor& Zip) {
    static_cast<TZipHeaderInfo*>(Zip.FEntryList->Get(0))->Selected = true;
}
bool SameDirectory(TZipExtractor& Zip) {
    return static_cast<TZipHeaderInfo*>(Zip.FEntryList->Get(0))->Selected;
}

CraftEntry Stored(const std::string& Name, const std::string& Data) {
    CraftEntry e;
    e.Name = Name;
    e.Data = Data;
    return e;
}

// ---------------------------------------------------------------------------------------------
// Archives from the peers read exactly as Python's zipfile reads them.

TEST(DirReader, ReadsArchivesMadeByPeersAsZipfileReadsThem) {
    static const char* PythonWriter = R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.comment = b"archive comment \x01\xff"
    i = zipfile.ZipInfo("stored.txt"); i.comment = b"first"; i.compress_type = zipfile.ZIP_STORED
    z.writestr(i, b"stored " * 50)
    i = zipfile.ZipInfo("dir/deflated.txt"); i.compress_type = zipfile.ZIP_DEFLATED
    z.writestr(i, b"deflated " * 500)
    z.writestr(zipfile.ZipInfo("dir/"), b"")
    i = zipfile.ZipInfo("caf\u00e9/na\u00efve.txt"); i.comment = b"utf-8 name"
    z.writestr(i, b"x")
)";
    static const char* ReversedCentral = R"(
import sys, struct
# Rewrites the central directory of a single-part archive with its records in reverse order.
d = open(sys.argv[1], "rb").read()
e = d.rfind(b"PK\x05\x06")
n, size, off = struct.unpack("<HIIxx", d[e + 10:e + 22])
recs, p = [], off
for _ in range(n):
    ln, lx, lc = struct.unpack("<HHH", d[p + 28:p + 34])
    recs.append(d[p:p + 46 + ln + lx + lc]); p += 46 + ln + lx + lc
open(sys.argv[1], "wb").write(d[:off] + b"".join(reversed(recs)) + d[off + size:])
)";
    struct Case {
        const char* Why;
        std::string Make; // shell command run in the directory, making x.zip (or x.exe)
        std::string Archive;
    } cases[] = {
        {"Info-ZIP zip, default level, with directory entries", "zip -q -r x.zip top", "x.zip"},
        {"Info-ZIP zip -0 -D, no directory entries", "zip -q -0 -D -r x.zip top", "x.zip"},
        {"zip -z with an archive comment", "echo 'made by zip -z' | zip -q -z -r x.zip top",
         "x.zip"},
        {"zip -c with entry comments", "yes 'entry comment' | zip -q -c -r x.zip top", "x.zip"},
        {"Python zipfile: stored, deflated, comments, a UTF-8 name",
         "/usr/bin/python3 -c " + Quote(PythonWriter) + " x.zip", "x.zip"},
        {"a stub in front, offsets adjusted by zip -A",
         "zip -q -r y.zip top && head -c 5000 /dev/zero > x.exe && cat y.zip >> x.exe && "
         "zip -q -A x.exe",
         "x.exe"},
        {"central records in an order other than the physical one",
         "zip -q -r x.zip top && /usr/bin/python3 -c " + Quote(ReversedCentral) + " x.zip",
         "x.zip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TempDir dir;
        MakeTree(dir, 2000);
        MustRun(c.Make, dir.Path());
        TZipExtractor zip;
        Open(zip, dir / c.Archive);
        EXPECT_FALSE(zip.FDirRebuilt);
        EXPECT_EQ(zip.SpanMode(), spSingle);
        EXPECT_EQ(zip.FDiskCount, 1);
        EXPECT_EQ(zip.FCurrentDisk, 0);
        ExpectSameListing(ComponentListing(zip), PythonListing(dir / c.Archive));
    }
}

TEST(DirReader, SortModeTakesEffectAtTheNextReading) {
    TempDir dir;
    // Names, sizes and the order of writing disagree, so that every order is distinct.
    const std::vector<CraftEntry> entries = {Stored("m/two.txt", std::string(20, 'x')),
                                             Stored("a/three.txt", std::string(300, 'y')),
                                             Stored("z/one.txt", std::string(1, 'z'))};
    WriteFile(dir / "x.zip", CraftZip(entries).Bytes);
    struct Case {
        const char* Why;
        TZipSortMode Mode;
        std::vector<std::string> Order;
    } cases[] = {
        {"archive order", ByNone, {"m/two.txt", "a/three.txt", "z/one.txt"}},
        {"full path", ByName, {"a/three.txt", "m/two.txt", "z/one.txt"}},
        {"file name alone", ByFileName, {"z/one.txt", "a/three.txt", "m/two.txt"}},
        {"largest first", ByUnCompressedSize, {"a/three.txt", "m/two.txt", "z/one.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TZipExtractor zip;
        zip.SetSortMode(c.Mode);
        Open(zip, dir / "x.zip");
        EXPECT_EQ(Names(zip), c.Order);
        std::vector<std::string> fileNames;
        for (int32_t i = 0; i < zip.Count(); ++i)
            fileNames.push_back(zip.EntryFileName(i));
        EXPECT_EQ(fileNames[0], c.Order[0].substr(2));
        // The entry list itself stays in archive order, whatever the view.
        ASSERT_EQ(zip.FEntryList->Count(), 3);
        EXPECT_EQ(static_cast<TZipHeaderInfo*>(zip.FEntryList->Get(0))->FileName, "two.txt");
        EXPECT_EQ(zip.FSortedList == zip.FEntryList.get(), c.Mode == ByNone);
    }

    // Setting the property alone changes nothing until the directory is read again.
    TZipExtractor zip;
    Open(zip, dir / "x.zip");
    zip.SetSortMode(ByName);
    EXPECT_EQ(Names(zip)[0], "m/two.txt");
    zip.ApplySortMode(ByName);
    EXPECT_EQ(Names(zip)[0], "a/three.txt");
    zip.ApplySortMode(ByNone);
    EXPECT_EQ(zip.FSortedList, zip.FEntryList.get());
    EXPECT_EQ(zip.FOwnSortedList, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Archives without an end record.

TEST(DirReader, ArchiveWithoutEndRecordFollowsIncompleteZipMode) {
    TempDir dir;
    const std::vector<CraftEntry> entries = {Stored("one.txt", "first entry"),
                                             Stored("d/two.txt", std::string(5000, '2'))};
    const CraftedZip good = CraftZip(entries);
    // More than 65,535 bytes after the end record push it out of the tail that is searched.
    const std::string hidden = good.Bytes + std::string(70000, 'J');
    const std::vector<std::string> both = {"one.txt", "d/two.txt"};
    struct Case {
        const char* Why;
        std::string Bytes;
        TIncompleteZipMode Mode;
        TIncompleteZipMode HandlerSets; // the OnInCompleteZip handler's answer (Mode: none)
        std::string Error;
        std::vector<std::string> Names; // when there is no error
    } cases[] = {
        {"zero-length file: an archive with no entries", "", izAssumeMulti, izAssumeMulti, "", {}},
        {"a few bytes, no end record",
         "PK\x05\x06 short",
         izAssumeMulti,
         izAssumeMulti,
         "EIncompleteZip: Incomplete Zip File",
         {}},
        {"end record hidden, default mode",
         hidden,
         izAssumeMulti,
         izAssumeMulti,
         "EIncompleteZip: Incomplete Zip File",
         {}},
        {"end record hidden, not a zip",
         hidden,
         izAssumeNotAZip,
         izAssumeNotAZip,
         "ENotAZipFile: Not a valid zip file!",
         {}},
        {"end record hidden, assumed damaged: rebuilt from the local headers", hidden, izAssumeBad,
         izAssumeBad, "", both},
        {"the handler turns the default into a rescue", hidden, izAssumeMulti, izAssumeBad, "",
         both},
        {"the handler refuses the archive",
         hidden,
         izAssumeBad,
         izAssumeNotAZip,
         "ENotAZipFile: Not a valid zip file!",
         {}},
        {"nothing to rescue",
         std::string(1000, 'x'),
         izAssumeBad,
         izAssumeBad,
         "EBadZipFile: Not a valid zip file!",
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        WriteFile(dir / "x.zip", c.Bytes);
        TZipExtractor zip;
        zip.SetIncompleteZipMode(c.Mode);
        int asked = 0;
        if (c.HandlerSets != c.Mode)
            zip.OnInCompleteZip = [&](TZipExtractor& Sender, TIncompleteZipMode& Mode) {
                EXPECT_EQ(&Sender, &zip);
                EXPECT_EQ(Mode, c.Mode);
                Mode = c.HandlerSets;
                ++asked;
            };
        EXPECT_EQ(Outcome([&] { Open(zip, dir / "x.zip"); }), c.Error);
        EXPECT_EQ(zip.IncompleteZipMode(), c.HandlerSets) << "the handler's answer stays";
        EXPECT_EQ(asked, c.HandlerSets != c.Mode ? 1 : 0);
        if (c.Error.empty()) {
            EXPECT_EQ(Names(zip), c.Names);
            EXPECT_EQ(zip.FDirRebuilt, !c.Names.empty());
        } else if (c.Error.rfind("EBadZipFile", 0) == 0) {
            EXPECT_EQ(zip.ZipName(), "") << "a bad archive clears the component";
            EXPECT_EQ(zip.Count(), 0);
        } else {
            EXPECT_EQ(zip.ZipName(), dir / "x.zip");
            EXPECT_EQ(zip.Count(), 0);
            EXPECT_NE(zip.FZipStream, nullptr) << "the archive stays open";
        }
    }
}

TEST(DirReader, RescueScanRebuildsAndMergesTheCentralRecords) {
    const CraftEntry a = Stored("a.txt", "alpha"), b = Stored("sub/b.txt", "bravo bravo");
    CraftEntry c = Stored("c.txt", "charlie");
    c.Comment = "comment of c";
    const std::string stub(4096, 'S');
    const std::string bigStub = std::string(100, 'S') +
                                LocalRecord(Stored("decoy.txt", "in the stub")) +
                                std::string(15000, 'S');

    // Two central records naming the same local header.
    CraftedZip dup = CraftZip({a, b, c});
    {
        std::string central =
            CentralRecord(a, dup.LocalOffsets[0]) + CentralRecord(c, dup.LocalOffsets[2]) +
            CentralRecord(b, dup.LocalOffsets[1]) + CentralRecord(b, dup.LocalOffsets[1]);
        dup.Bytes = dup.Bytes.substr(0, dup.CentralOffset) + central +
                    EndRecord(4, static_cast<uint32_t>(central.size()), dup.CentralOffset);
    }

    struct Case {
        const char* Why;
        std::string Name;
        std::string Bytes;
        std::vector<std::string> Names;
        // Whether the central records were merged into the scanned entries: merged entries
        // carry the fields that only central records have.
        std::vector<bool> Merged;
    } cases[] = {
        {"stub in front, offsets not adjusted: nothing merges (offsets differ)",
         "x.zip",
         CraftZip({a, b, c}, "", stub, false).Bytes,
         {"a.txt", "sub/b.txt", "c.txt"},
         {false, false, false}},
        {"the same named .exe: the first 14,000 bytes are never examined",
         "x.exe",
         CraftZip({a, b, c}, "", bigStub, false).Bytes,
         {"a.txt", "sub/b.txt", "c.txt"},
         {false, false, false}},
        {"upper-case .EXE as well",
         "X.EXE",
         CraftZip({a, b, c}, "", bigStub, false).Bytes,
         {"a.txt", "sub/b.txt", "c.txt"},
         {false, false, false}},
        {"a .zip with that stub: the scan takes the decoy and stops after it",
         "x.zip",
         CraftZip({a, b, c}, "", bigStub, false).Bytes,
         {"decoy.txt"},
         {false}},
        {"duplicate central records: scanned, then every readable record merged",
         "x.zip",
         dup.Bytes,
         {"a.txt", "sub/b.txt", "c.txt"},
         {true, true, true}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.Why);
        TempDir dir;
        WriteFile(dir / k.Name, k.Bytes);
        TZipExtractor zip;
        Open(zip, dir / k.Name);
        EXPECT_TRUE(zip.FDirRebuilt);
        ASSERT_EQ(Names(zip), k.Names);
        for (int32_t i = 0; i < zip.Count(); ++i) {
            const TZipHeaderInfo& e = zip.Entry(i);
            SCOPED_TRACE(e.FileName);
            // The local header is where the entry says, whatever the central record claimed.
            EXPECT_EQ(k.Bytes.substr(e.LocalHeaderOffset, 4), "PK\x03\x04");
            EXPECT_EQ(k.Bytes.substr(e.LocalHeaderOffset + 30, e.FileNameLength), SlashPath(e));
            EXPECT_EQ(e.VersionMadeBy != 0, k.Merged[static_cast<size_t>(i)]);
            EXPECT_EQ(static_cast<uint32_t>(e.ExternalAttributes) == 0x81A40000u,
                      k.Merged[static_cast<size_t>(i)]);
        }
        EXPECT_EQ(zip.FEndRecord.TotalEntries, zip.Count());
        EXPECT_EQ(zip.FDiskCount, 1);
        // A merged entry's comment is read where its central record was found.
        EXPECT_EQ(zip.EntryComment(zip.Count() - 1), k.Merged.back() ? "comment of c" : "");
    }
}

TEST(DirReader, RescueScanSkipsFalseHeadersAndStopsAtDataDescriptors) {
    // A candidate whose version-needed high byte is 10 or more is data that happens to hold the
    // signature. It is followed here by a well-formed rest of a header, so that a scan which
    // took it would list it.
    const auto decoy = [](uint8_t High) {
        CraftEntry d = Stored("decoy", "");
        d.VersionNeeded = static_cast<uint16_t>(High << 8 | 20);
        return LocalRecord(d);
    };
    const std::string real =
        LocalRecord(Stored("real.txt", "real data")) + LocalRecord(Stored("next.txt", "more"));
    // A data descriptor with zero sizes in the local header: the scan cannot know where the
    // data ends and stops after that entry.
    CraftEntry dd = Stored("dd.txt", "");
    dd.Flags = 8;
    const std::string withDescriptor =
        LocalRecord(dd) + "data of unknown length" + LocalRecord(Stored("lost.txt", "lost"));
    struct Case {
        const char* Why;
        std::string Bytes;
        std::vector<std::string> Names;
    } cases[] = {
        {"host byte 9 is a header", "junk" + decoy(9) + real, {"decoy", "real.txt", "next.txt"}},
        {"host byte 10 is not", "junk" + decoy(10) + real, {"real.txt", "next.txt"}},
        {"host byte 0xFF is not", "junk" + decoy(0xFF) + real, {"real.txt", "next.txt"}},
        {"a signature broken off restarts the search at the breaking byte",
         "PK\x03PK\x03\x04" + real.substr(4),
         {"real.txt", "next.txt"}},
        {"data descriptor with zero sizes", withDescriptor, {"dd.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TempDir dir;
        WriteFile(dir / "x.zip", c.Bytes);
        TZipExtractor zip;
        zip.SetIncompleteZipMode(izAssumeBad);
        Open(zip, dir / "x.zip");
        EXPECT_EQ(Names(zip), c.Names);
    }
}

TEST(DirReader, ScanLetsTheHostProcessMessagesEvery10240SkippedBytes) {
    TempDir dir;
    const std::string bytes = std::string(10240 * 3 + 100, 'x') + LocalRecord(Stored("a", "a"));
    WriteFile(dir / "x.zip", bytes);
    for (bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "DoProcessMessages on" : "off");
        int calls = 0;
        platform::Host().ProcessMessages = [&] { ++calls; };
        TZipExtractor zip;
        zip.SetDoProcessMessages(enabled);
        zip.SetIncompleteZipMode(izAssumeBad);
        Open(zip, dir / "x.zip");
        platform::Host().ProcessMessages = nullptr;
        EXPECT_EQ(zip.Count(), 1);
        EXPECT_EQ(calls, enabled ? 3 : 0);
    }
}

TEST(DirReader, ExtraFieldDeclaredButMissingIsSteppedOver) {
    CraftEntry a = Stored("a.txt", "alpha"), b = Stored("b.txt", "bravo");
    a.CentralExtra = std::string("\x55\x54\x05\x00\x01\x00\x00\x00\x00", 9); // a real one
    struct Case {
        const char* Why;
        bool ExtraWritten;
        uint16_t ExpectedExtra;
    } cases[] = {{"the extra field is there", true, 9}, {"declared, never written", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        CraftEntry writtenA = a;
        if (!c.ExtraWritten) writtenA.CentralExtra.clear();
        CraftedZip z = CraftZip({a, b});
        const std::string central =
            CentralRecord(writtenA, z.LocalOffsets[0], 9) + CentralRecord(b, z.LocalOffsets[1]);
        const std::string bytes =
            z.Bytes.substr(0, z.CentralOffset) + central +
            EndRecord(2, static_cast<uint32_t>(central.size()), z.CentralOffset);
        TempDir dir;
        WriteFile(dir / "x.zip", bytes);
        TZipExtractor zip;
        Open(zip, dir / "x.zip");
        EXPECT_FALSE(zip.FDirRebuilt);
        ASSERT_EQ(Names(zip), (std::vector<std::string>{"a.txt", "b.txt"}));
        EXPECT_EQ(zip.Entry(0).ExtraFieldLength, c.ExpectedExtra);
        EXPECT_EQ(zip.Entry(1).CRC32, Crc32("bravo"));
    }
}

TEST(DirReader, SideFileStandsInForAMissingEndRecord) {
    TempDir dir;
    CraftEntry a = Stored("a.txt", "alpha"), b = Stored("d/b.txt", "bravo");
    b.Comment = "b's comment";
    const CraftedZip z = CraftZip({a, b});
    // The archive lost its central directory and end record; the side file holds a copy of
    // both, with a CentralOffset that means nothing there.
    WriteFile(dir / "x.zip", z.Bytes.substr(0, z.CentralOffset));
    WriteFile(dir / "x.zfc", z.Central + EndRecord(2, static_cast<uint32_t>(z.Central.size()),
                                                   0xDEADBEEF, "side comment"));
    TZipExtractor zip;
    Open(zip, dir / "x.zip");
    EXPECT_FALSE(zip.FDirRebuilt);
    EXPECT_EQ(zip.FCurrentDisk, 0);
    EXPECT_EQ(zip.FDiskCount, 1);
    ASSERT_EQ(Names(zip), (std::vector<std::string>{"a.txt", "d/b.txt"}));
    EXPECT_EQ(zip.Entry(1).LocalHeaderOffset, z.LocalOffsets[1]);
    // The comments came from the side file while it was open: the archive's own bytes at the
    // side file's positions are other data.
    fs::remove(dir / "x.zfc");
    EXPECT_EQ(zip.EntryComment(1), "b's comment");
    EXPECT_EQ(zip.ZipComment(), "side comment");
    EXPECT_FALSE(zip.FEndRecord.Modified);

    // A side file without an end record is no help.
    WriteFile(dir / "y.zip", z.Bytes.substr(0, z.CentralOffset));
    WriteFile(dir / "y.zfc", z.Central);
    TZipExtractor other;
    EXPECT_EQ(Outcome([&] { Open(other, dir / "y.zip"); }), "EIncompleteZip: Incomplete Zip File");
}

// ---------------------------------------------------------------------------------------------
// Comments and indexed properties.

TEST(DirReader, CommentsAreReadOnFirstUseAndCached) {
    TempDir dir;
    CraftEntry a = Stored("a.txt", "alpha"), b = Stored("b.txt", "bravo");
    a.Comment = "comment of a";
    WriteFile(dir / "x.zip", CraftZip({a, b}, "the archive's comment").Bytes);
    TZipExtractor zip;
    Open(zip, dir / "x.zip");
    EXPECT_FALSE(zip.Entry(0).FileComment.has_value())
        << "comments are not read with the directory";
    EXPECT_EQ(zip.EntryComment(0), "comment of a");
    EXPECT_EQ(zip.FZipStream, nullptr) << "the archive is closed again";

    // Once the archive is gone, what was cached still answers, and an entry without a comment
    // never needs the archive; anything else does.
    fs::remove(dir / "x.zip");
    EXPECT_EQ(zip.EntryComment(0), "comment of a");
    EXPECT_EQ(zip.EntryComment(1), "");
    EXPECT_NE(Outcome([&] { zip.ZipComment(); }), "");
    EXPECT_EQ(zip.Count(), 2) << "a failed comment read keeps the directory";

    EXPECT_FALSE(zip.FEndRecord.Modified);
    zip.SetEntryComment(0, "comment of a");
    zip.SetEntryComment(1, "");
    EXPECT_FALSE(zip.FEndRecord.Modified) << "the same texts change nothing";
    zip.SetEntryComment(1, "new");
    EXPECT_TRUE(zip.FEndRecord.Modified);
    EXPECT_EQ(zip.EntryComment(1), "new");
    zip.SetZipComment("replaced");
    EXPECT_EQ(zip.ZipComment(), "replaced");
}

TEST(DirReader, IndexedPropertiesRejectIndexesOutOfRange) {
    TempDir dir;
    WriteFile(dir / "x.zip", CraftZip({Stored("a", "1"), Stored("b", "2")}).Bytes);
    TZipExtractor zip;
    EXPECT_EQ(Outcome([&] { zip.EntryFileName(0); }), "EListError: Index 0 is out of range")
        << "no directory read yet";
    Open(zip, dir / "x.zip");
    for (int32_t index : {-1, 2, 70000}) {
        SCOPED_TRACE(index);
        const std::string want = "EListError: Index " + std::to_string(index) + " is out of range";
        EXPECT_EQ(Outcome([&] { zip.EntryFileName(index); }), want);
        EXPECT_EQ(Outcome([&] { zip.EntryComment(index); }), want);
        EXPECT_EQ(Outcome([&] { zip.SetEntryComment(index, "x"); }), want);
    }
    EXPECT_EQ(zip.EntryFileName(1), "b");
}

TEST(DirReader, SecondReadingOfTheSameContentsGivesTheSameDirectory) {
    for (bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "rebuilt by the scan" : "read from the central directory");
        TempDir dir;
        CraftEntry a = Stored("a.txt", "alpha");
        a.Comment = "kept";
        const CraftedZip z = CraftZip({a, Stored("b/b.txt", "bravo")}, "zip comment");
        WriteFile(dir / "x.zip", damaged ? z.Bytes + std::string(70000, 0) : z.Bytes);
        TZipExtractor zip;
        zip.SetIncompleteZipMode(izAssumeBad);
        Open(zip, dir / "x.zip");
        const std::vector<std::string> first = Names(zip);
        EXPECT_EQ(zip.FDirRebuilt, damaged);
        // The scan merges the central records it can read, comment lengths included.
        EXPECT_EQ(zip.EntryComment(0), "kept");
        MarkDirectory(zip);

        Touch(dir / "x.zip");
        zip.OpenZipFile();
        EXPECT_FALSE(SameDirectory(zip)) << "a new date reads the directory again";
        EXPECT_EQ(Names(zip), first);
        EXPECT_EQ(zip.FDirRebuilt, damaged);
        EXPECT_EQ(zip.ZipComment(), damaged ? "" : "zip comment");
        zip.CloseZipFile();
    }
}

TEST(DirReader, ChangedContentsDropTheCommentsCachedForTheOldOnes) {
    TempDir dir;
    WriteFile(dir / "x.zip", CraftZip({Stored("a", "1")}, "old comment").Bytes);
    TZipExtractor zip;
    Open(zip, dir / "x.zip");
    EXPECT_EQ(zip.ZipComment(), "old comment");
    WriteFile(dir / "x.zip", CraftZip({Stored("a", "1")}, "new").Bytes);
    Touch(dir / "x.zip");
    zip.OpenZipFile();
    EXPECT_EQ(zip.ZipComment(), "new");
    zip.CloseZipFile();
    // An archive emptied since the last reading holds no entries and no comment any more.
    WriteFile(dir / "x.zip", "");
    Touch(dir / "x.zip");
    zip.OpenZipFile();
    EXPECT_EQ(zip.Count(), 0);
    EXPECT_EQ(zip.ZipComment(), "");
    zip.CloseZipFile();
}

// ---------------------------------------------------------------------------------------------
// Split sets made by zip -s, and byte-cut sets.

// Makes a zip -s 64k set of many entries with long names, so that the central directory
// itself spans several parts, and the joined archive as the oracle.
void MakeSplitSet(const TempDir& Dir, bool Comments) {
    fs::create_directories(Dir.Path() / "many");
    for (int i = 0; i < 1500; ++i)
        WriteFile(Dir / ("many/a_rather_long_file_name_to_fill_the_directory_" + std::to_string(i) +
                         ".txt"),
                  "file " + std::to_string(i) + "\n");
    MakeTree(Dir, 200000);
    // zip -c asks one line per entry, then -z reads the archive comment up to the end.
    MustRun(Comments ? "{ yes 'the same comment' | head -n $(find many top | wc -l); "
                       "echo 'zip comment'; } | zip -q -s 64k -c -z -r set.zip many top"
                     : "zip -q -s 64k -r set.zip many top",
            Dir.Path());
    MustRun("zip -q -s 0 set.zip --out joined.zip", Dir.Path());
}

TEST(DirReader, SplitSetFromZipReadsAsTheJoinedArchive) {
    TempDir dir;
    MakeSplitSet(dir, true);
    ASSERT_TRUE(fs::exists(dir / "set.z08")) << "the set is smaller than the test needs";
    TZipExtractor zip;
    zip.SetKeepZipOpen(true);
    std::vector<int32_t> asked;
    zip.OnGetNextDisk = [&](TZipExtractor& Sender, int32_t NextDisk, std::string& FName) {
        asked.push_back(NextDisk);
        Sender.DefaultGetNextDisk(Sender, NextDisk, FName);
    };
    Open(zip, dir / "set.zip");
    const int32_t parts = static_cast<int32_t>(zip.FEndRecord.ThisDisk) + 1;
    EXPECT_GT(zip.FEndRecord.ThisDisk, zip.FEndRecord.CentralStartDisk)
        << "the central directory spans parts";
    EXPECT_EQ(zip.FDiskCount, parts);
    EXPECT_EQ(zip.SpanMode(), spFiles);
    // The reader went to the part where the central directory starts and on, part by part,
    // to the last one, which holds the end of the directory.
    std::vector<int32_t> want;
    for (int32_t n = zip.FEndRecord.CentralStartDisk + 1; n <= parts; ++n)
        want.push_back(n);
    EXPECT_EQ(asked, want);
    EXPECT_EQ(zip.FCurrentDisk, parts - 1);
    EXPECT_EQ(zip.ZipName(), dir / "set.zip");
    ASSERT_NE(zip.FZipStream, nullptr);

    // Every comment was cached while the parts were at hand.
    for (const auto& part : fs::directory_iterator(dir.Path()))
        if (part.path().filename().string().rfind("set.", 0) == 0) fs::remove(part.path());
    zip.SetKeepZipOpen(false);
    zip.CloseZipFile();
    ExpectSameListing(ComponentListing(zip), PythonListing(dir / "joined.zip"), false);
    // The entries lie on several parts and are held in archive order.
    int32_t lastDisk = 0;
    for (int32_t i = 0; i < zip.Count(); ++i) {
        EXPECT_GE(zip.Entry(i).DiskNumberStart, lastDisk);
        lastDisk = zip.Entry(i).DiskNumberStart;
    }
    EXPECT_GT(lastDisk, 1);
}

TEST(DirReader, MissingPartIsReportedByName) {
    TempDir dir;
    MakeSplitSet(dir, false);
    TZipExtractor probe;
    Open(probe, dir / "set.zip");
    const int32_t missing = probe.FEndRecord.CentralStartDisk + 2; // a part the directory needs
    const std::string missingName = dir / Format("set.z%02d", missing);
    fs::remove(missingName);

    struct Case {
        const char* Why;
        TGetNextDisk Handler; // the answer for the missing part; none: the default handler
        int ExpectedAsks;
        std::string ExpectedName;
    } cases[] = {
        {"default handler: the set's own naming", nullptr, 2, missingName},
        {"a handler naming one missing file again and again",
         [&](TZipExtractor&, int32_t, std::string& FName) { FName = dir / "nowhere.zip"; }, 2,
         dir / "nowhere.zip"},
        {"a handler trying two names before giving up",
         [&](TZipExtractor&, int32_t, std::string& FName) {
             FName = FName == dir / "first" ? dir / "second" : dir / "first";
         },
         3, dir / "first"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Why);
        TZipExtractor zip;
        int asks = 0;
        zip.OnGetNextDisk = [&](TZipExtractor& Sender, int32_t NextDisk, std::string& FName) {
            if (NextDisk != missing || !c.Handler)
                Sender.DefaultGetNextDisk(Sender, NextDisk, FName);
            else
                c.Handler(Sender, NextDisk, FName);
            if (NextDisk == missing) ++asks;
        };
        const std::string outcome = Outcome([&] { Open(zip, dir / "set.zip"); });
        EXPECT_EQ(outcome, "EMissingPart: Part " + std::to_string(missing) +
                               " of the archive is missing: " + c.ExpectedName);
        EXPECT_EQ(asks, c.ExpectedAsks);
        EXPECT_EQ(zip.Count(), 0) << "no half-read directory is kept";
        // It ends a run like any fatal error of the engine.
        bool fatal = false;
        try {
            Open(zip, dir / "set.zip");
        } catch (const EFatalUnzipError&) {
            fatal = true;
        }
        EXPECT_TRUE(fatal);
    }
}

// A part that goes missing in the middle of a deflated entry ends the run, as a missing part
// does for every other method, and the half-written file does not stay behind.
TEST(DirReader, MissingPartInsideADeflatedEntryEndsTheRun) {
    TempDir dir;
    // Hexadecimal digits of a pseudo-random sequence deflate to about half their size.
    std::string text;
    uint32_t x = 12345;
    while (text.size() < 400000) {
        x = x * 1103515245 + 12345;
        text += "0123456789abcdef"[(x >> 16) & 15];
    }
    WriteFile(dir / "big.txt", text);
    MustRun("zip -q -9 -s 64k set.zip big.txt", dir.Path());
    ASSERT_TRUE(fs::exists(dir / "set.z02"));
    fs::remove(dir / "set.z02");

    TZipExtractor zip;
    zip.SetZipName(dir / "set.zip");
    zip.SetDestDir(dir / "out");
    zip.SetDoAll(true);
    int completions = -1;
    zip.OnUnZipComplete = [&](TZipExtractor&, int32_t FileCount) { completions = FileCount; };
    const std::string outcome = Outcome([&] { zip.UnZip(); });
    EXPECT_EQ(outcome.rfind("EMissingPart: Part 2 of the archive is missing: ", 0), 0u) << outcome;
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(fs::exists(dir / "out/big.txt"));
}

TEST(DirReader, ByteCutSetReadsAsTheArchiveItWasCutFrom) {
    TempDir dir;
    MakeTree(dir, 150000);
    MustRun("zip -q -r whole.zip top && cp whole.zip cut.zip && "
            "split -b 40000 -d -a 3 --numeric-suffixes=1 cut.zip cut.zip. && rm cut.zip",
            dir.Path());
    ASSERT_TRUE(fs::exists(dir / "cut.zip.004"));
    TZipExtractor zip;
    Open(zip, dir / "cut.zip.001");
    EXPECT_EQ(zip.SpanMode(), spSingle);
    ExpectSameListing(ComponentListing(zip), PythonListing(dir / "whole.zip"));
    EXPECT_FALSE(zip.FDirRebuilt);

    // A change to any piece is a change to the archive.
    MarkDirectory(zip);
    zip.OpenZipFile();
    EXPECT_TRUE(SameDirectory(zip));
    zip.CloseZipFile();
    Touch(dir / "cut.zip.003");
    zip.OpenZipFile();
    EXPECT_FALSE(SameDirectory(zip));
    zip.CloseZipFile();

    // A lone .001 is an ordinary file name.
    MustRun("cp whole.zip lone.001", dir.Path());
    TZipExtractor lone;
    Open(lone, dir / "lone.001");
    EXPECT_EQ(Names(lone), Names(zip));
}

TEST(DirReader, ByteCutStreamReadsAcrossPieceBoundaries) {
    TempDir dir;
    // An empty piece among them, as a splitter can leave when the size divides evenly.
    const std::vector<std::string> pieces = {"abc", "", "defgh", "ij"};
    std::vector<std::string> names;
    for (size_t i = 0; i < pieces.size(); ++i) {
        names.push_back(dir / Format("p.%03d", static_cast<int>(i + 1)));
        WriteFile(names.back(), pieces[i]);
    }
    EXPECT_EQ(ByteCutPieces(names[0]), names);
    TByteCutStream s(names);
    EXPECT_EQ(s.Size(), 10);
    for (int32_t chunk : {1, 2, 3, 4, 7, 10, 64}) {
        SCOPED_TRACE(chunk);
        s.Seek(0, soFromBeginning);
        std::string all, buf(static_cast<size_t>(chunk), '\0');
        for (int32_t n; (n = s.Read(buf.data(), chunk)) > 0;)
            all += buf.substr(0, n);
        EXPECT_EQ(all, "abcdefghij");
    }
    // Each seek starts from position 5; a refused one leaves the stream there.
    struct Seek {
        int64_t Offset;
        int Origin;
        int64_t Result;
        std::string Next3;
    } seeks[] = {{2, soFromBeginning, 2, "cde"},   {-3, soFromEnd, 7, "hij"},
                 {-4, soFromCurrent, 1, "bcd"},    {3, soFromCurrent, 8, "ij"},
                 {-1, soFromBeginning, -1, "fgh"}, {0, 3, -1, "fgh"},
                 {20, soFromBeginning, 20, ""}};
    for (const Seek& k : seeks) {
        SCOPED_TRACE(testing::Message() << k.Offset << " from " << k.Origin);
        s.Seek(5, soFromBeginning);
        EXPECT_EQ(s.Seek(k.Offset, k.Origin), k.Result);
        std::string three(3, '\0');
        three.resize(static_cast<size_t>(s.Read(three.data(), 3)));
        EXPECT_EQ(three, k.Next3);
    }
    EXPECT_EQ(ByteCutPieces(dir / "p.002"), std::vector<std::string>{}) << "only .001 starts a set";
}

TEST(DirReader, SplitSetsOfOtherToolsInTheCorpus) {
    const std::string corpus = NOX_CORPUS_DIR;
    if (!fs::exists(corpus)) GTEST_SKIP() << "no corpus at " << corpus;
    struct Case {
        const char* File;
        int32_t Entries;
        int32_t Parts;
    } cases[] = {
        {"commons-compress/split_zip_created_by_zip.zip", 272, 3},
        {"commons-compress/split_zip_created_by_winrar.zip", 279, 3},
        {"generated/split_shrink.zip", 3, 2},
        {"corkami/volume.zip.001", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.File);
        // The corpus is read-only and the reader must not need to write beside it.
        TZipExtractor zip;
        Open(zip, corpus + "/" + c.File);
        EXPECT_EQ(zip.Count(), c.Entries);
        EXPECT_EQ(zip.FDiskCount, c.Parts);
        std::set<uint16_t> disks;
        for (int32_t i = 0; i < zip.Count(); ++i)
            disks.insert(zip.Entry(i).DiskNumberStart);
        EXPECT_EQ(static_cast<int32_t>(disks.size()), c.Parts == 3 ? 3 : 1);
    }
}

// ---------------------------------------------------------------------------------------------
// Parts on removable disks.

TEST(DirReader, DiskLabelsAreCheckedOnlyForRemovableDisks) {
    TempDir dir;
    WriteFile(dir / "x.zip", CraftZip({Stored("a", "1")}).Bytes);
    TZipExtractor zip;
    zip.SetZipName(dir / "x.zip");
    zip.SetSpanMode(spFiles);
    EXPECT_TRUE(zip.DiskLabelMatches(2));
    zip.SetSpanMode(spDisks);
    // A temporary directory is on no labelled disk, so no label ends in 002.
    EXPECT_FALSE(zip.DiskLabelMatches(2));

    // A disk without the right label makes the default handler ask again for the same disk,
    // until the user cancels.
    std::vector<std::string> texts;
    int answer = 0;
    platform::Host().MessageBox = [&](const std::string& Caption, const std::string& Text,
                                      int Buttons, platform::MsgIcon) {
        EXPECT_EQ(Caption, "");
        EXPECT_EQ(Buttons, platform::mbOKCancel);
        texts.push_back(Text);
        return ++answer < 3 ? platform::mrOk : platform::mrCancel;
    };
    const std::string outcome = Outcome([&] { zip.OpenDisk(2); });
    platform::Host().MessageBox = nullptr;
    EXPECT_EQ(outcome, "EUserCanceled: User canceled loading new disk.");
    EXPECT_EQ(texts, std::vector<std::string>(3, "Please insert disk 2 of the multi-disk set."));

    // Without the label check the disk in the drive is taken.
    zip.SetVerifyDiskLabels(false);
    platform::Host().MessageBox = [](const std::string&, const std::string&, int,
                                     platform::MsgIcon) { return platform::mrOk; };
    TLFNFileStream* part = zip.OpenDisk(2);
    platform::Host().MessageBox = nullptr;
    EXPECT_EQ(zip.FZipStream.get(), part);
    EXPECT_EQ(zip.FCurrentDisk, 1);
    EXPECT_EQ(zip.ZipName(), dir / "x.zip");
}

} // namespace
