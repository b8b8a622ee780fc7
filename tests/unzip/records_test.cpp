/*
 * Exercises the ZIP record layer by building little-endian byte images of central records, local
 * headers and end records, wrapping them in memory streams and feeding them to TZipHeaderInfo and
 * TEndCentral. Each reader test checks the fields it fills, the fields it leaves alone, where the
 * stream is left, and that cut or foreign input is refused without moving the stream. Further
 * tests cover name conversion and splitting, date sanitising, the global signatures that
 * SetSignatures replaces, Assign and AssignTo, and the orders TSortedZip keeps. The Signatures
 * fixture resets the signatures after its test, because every reader in the later tests depends on
 * them.
 */
#include "unzip/records.h"

#include "platform/stream.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Writes the low byte first, so Put16(out, 0x1234) appends 0x34 then 0x12; bits above 16 are
// dropped, which is how oversized lengths get truncated in the builders below.
void Put16(std::string& Out, uint32_t V) {
    Out += static_cast<char>(V & 0xFF);
    Out += static_cast<char>((V >> 8) & 0xFF);
}
// Low half first, giving four little-endian bytes: 0x02014B50 becomes 50 4B 01 02.
void Put32(std::string& Out, uint32_t V) {
    Put16(Out, V & 0xFFFF);
    Put16(Out, V >> 16);
}

// A DOS date-time from its raw fields (the seconds field holds seconds / 2).
constexpr uint32_t Raw(uint32_t YearsSince1980, uint32_t Month, uint32_t Day, uint32_t Hour,
                       uint32_t Minute, uint32_t SecondsHalved) {
    // The date goes in the high 16 bits and the time in the low 16, with nothing masked, so
    // out-of-range fields that fit their bit widths (hour 24 or 31, minute 61, halved seconds 31,
    // month 15) come out as given; that is how the sanitiser cases build bad values. Example:
    // Raw(21, 5, 6, …) has the date half 21<<9 | 5<<5 | 6 = 10918.
    return (YearsSince1980 << 9 | Month << 5 | Day) << 16 |
           (Hour << 11 | Minute << 5 | SecondsHalved);
}
constexpr uint32_t Dos(uint32_t Year, uint32_t Month, uint32_t Day, uint32_t Hour, uint32_t Minute,
                       uint32_t Second) {
    // Odd seconds lose their last bit through the halving, so Dos(…, 15) equals Dos(…, 14).
    return Raw(Year - 1980, Month, Day, Hour, Minute, Second / 2);
}

// The fields of a central record or local header to build; every value differs from the
// defaults of a cleared record, so that a field left unread shows.
struct Fields {
    // The central signature; Local swaps in the local signature only while this default is
    // untouched, so one Fields value can build both kinds.
    uint32_t signature = 0x02014B50;
    uint16_t madeBy = 0x031E;
    uint16_t needed = 0x0014;
    uint16_t flags = 0x0009; // encrypted, data descriptor
    uint16_t method = 6;
    uint32_t dateTime = Dos(2003, 4, 5, 6, 7, 8);
    uint32_t crc = 0xCAFEF00D;
    uint32_t compressed = 1234;
    uint32_t uncompressed = 5678;
    std::string name = "dir/sub/file.txt";
    std::string extra = "EXTRA";
    std::string comment = "remark";
    uint16_t disk = 3;
    uint16_t internal = 0x0102;
    uint32_t external = 0x81A40000;
    uint32_t offset = 0x00ABCDEF;
};

// Writes the 46-byte fixed part (16 fields: 4+2+2+2+2+4+4+4+4+2+2+2+2+2+4+4), then the name, extra
// field and comment. The tests rely on 46 when they compute where the name ends.
std::string Central(const Fields& F) {
    std::string out;
    Put32(out, F.signature);
    Put16(out, F.madeBy);
    Put16(out, F.needed);
    Put16(out, F.flags);
    Put16(out, F.method);
    Put32(out, F.dateTime);
    Put32(out, F.crc);
    Put32(out, F.compressed);
    Put32(out, F.uncompressed);
    // The three lengths come from the strings themselves, so the header always matches its tail
    // unless a string exceeds 65535 bytes.
    Put16(out, static_cast<uint32_t>(F.name.size()));
    Put16(out, static_cast<uint32_t>(F.extra.size()));
    Put16(out, static_cast<uint32_t>(F.comment.size()));
    Put16(out, F.disk);
    Put16(out, F.internal);
    Put32(out, F.external);
    Put32(out, F.offset);
    return out + F.name + F.extra + F.comment;
}

// The local header has a 30-byte fixed part and no made-by version, comment, disk, attributes or
// offset, which is why the local reader is expected to leave those zero.
std::string Local(const Fields& F) {
    std::string out;
    // A signature changed by the test is kept as is, so a test can write a custom or foreign
    // signature into a local header.
    Put32(out, F.signature == 0x02014B50 ? 0x04034B50 : F.signature);
    Put16(out, F.needed);
    Put16(out, F.flags);
    Put16(out, F.method);
    Put32(out, F.dateTime);
    Put32(out, F.crc);
    Put32(out, F.compressed);
    Put32(out, F.uncompressed);
    Put16(out, static_cast<uint32_t>(F.name.size()));
    Put16(out, static_cast<uint32_t>(F.extra.size()));
    return out + F.name + F.extra;
}

// The fixed part of an end record is 22 bytes (4+2+2+2+2+4+4+2); each field default is distinct,
// so a swapped field would show.
struct EndFields {
    uint32_t signature = 0x06054B50;
    uint16_t thisDisk = 1, startDisk = 2, entriesHere = 3, total = 4;
    uint32_t size = 0x11223344, offset = 0x55667788;
    std::string comment = "";
    int declaredComment = -1; // the comment length written, when not the real one
};

std::string End(const EndFields& F) {
    std::string out;
    Put32(out, F.signature);
    Put16(out, F.thisDisk);
    Put16(out, F.startDisk);
    Put16(out, F.entriesHere);
    Put16(out, F.total);
    Put32(out, F.size);
    Put32(out, F.offset);
    // With declaredComment at 500 and comment "ab", the record claims 500 bytes while only two
    // follow, so the reader's length check can be tested.
    Put16(out, F.declaredComment >= 0 ? static_cast<uint32_t>(F.declaredComment)
                                      : static_cast<uint32_t>(F.comment.size()));
    return out + F.comment;
}

// Values with the top bit set, such as external 0x81A40000 or made-by 0x031E, are cast to the
// signed width first so that EXPECT_EQ compares the same bit pattern on both sides.
void ExpectCentralFields(const TZipHeaderInfo& E, const Fields& F) {
    EXPECT_EQ(E.VersionMadeBy, static_cast<int16_t>(F.madeBy));
    EXPECT_EQ(E.VersionNeeded, static_cast<int16_t>(F.needed));
    EXPECT_EQ(E.Flags, static_cast<int16_t>(F.flags));
    EXPECT_EQ(E.CompressionMethod, F.method);
    EXPECT_EQ(E.FileDateTime, F.dateTime);
    EXPECT_EQ(E.CRC32, F.crc);
    EXPECT_EQ(E.CompressedSize, static_cast<int32_t>(F.compressed));
    EXPECT_EQ(E.UncompressedSize, static_cast<int32_t>(F.uncompressed));
    EXPECT_EQ(E.ExtraFieldLength, F.extra.size());
    EXPECT_EQ(E.FileCommentLength, F.comment.size());
    EXPECT_EQ(E.DiskNumberStart, F.disk);
    EXPECT_EQ(E.InternalAttributes, static_cast<int16_t>(F.internal));
    EXPECT_EQ(E.ExternalAttributes, static_cast<int32_t>(F.external));
    EXPECT_EQ(E.LocalHeaderOffset, F.offset);
}

// ---------------------------------------------------------------------------------------------

TEST(Records, NewRecordsHoldTheirClearedValues) {
    TZipHeaderInfo e;
    EXPECT_EQ(e.VersionMadeBy, 20);
    EXPECT_EQ(e.VersionNeeded, 20);
    EXPECT_EQ(e.Flags, 0);
    EXPECT_EQ(e.CompressionMethod, 8);
    EXPECT_EQ(e.FileDateTime, 0u);
    EXPECT_EQ(e.CRC32, 0xFFFFFFFFu);
    EXPECT_EQ(e.CompressedSize, 0);
    EXPECT_EQ(e.UncompressedSize, 0);
    EXPECT_EQ(e.FileNameLength, 0);
    EXPECT_EQ(e.ExtraFieldLength, 0);
    EXPECT_EQ(e.LocalExtraFieldLength, 0);
    EXPECT_EQ(e.FileCommentLength, 0);
    EXPECT_EQ(e.DiskNumberStart, 0);
    EXPECT_EQ(e.InternalAttributes, 1);
    EXPECT_EQ(e.ExternalAttributes, 0x20);
    EXPECT_EQ(e.LocalHeaderOffset, 0u);
    EXPECT_EQ(e.CentralRecordOffset, 0u);
    EXPECT_EQ(e.FileName, "");
    EXPECT_EQ(e.Directory, "");
    EXPECT_FALSE(e.FileComment);
    EXPECT_FALSE(e.Selected);
    // With cleared flags and no comment length, every flag helper reports false.
    EXPECT_FALSE(e.Encrypted() || e.HasDataDescriptor() || e.HasComment());

    // The end record is dirtied through its comment, counters, comment position and Modified flag
    // first, so the test shows that Clear resets each of them and restores the end signature.
    TEndCentral end;
    end.SetComment("text");
    end.Modified = true;
    end.TotalEntries = 9;
    end.CommentPosition = 5;
    end.Clear();
    EXPECT_EQ(end.Signature, 0x06054B50u);
    EXPECT_EQ(end.TotalEntries, 0);
    EXPECT_EQ(end.CommentLength, 0);
    EXPECT_FALSE(end.Comment);
    EXPECT_EQ(end.CommentPosition, 0u);
    EXPECT_FALSE(end.Modified);
}

TEST(Records, CentralRecordIsReadAndTheStreamLeftAtTheNext) {
    Fields f;
    TMemoryStream stream("lead" + Central(f) + "NEXT");
    // Starting four bytes in, after "lead", shows that CentralRecordOffset records where the
    // record began and not zero.
    stream.Seek(4, soFromBeginning);
    TStream* s = &stream;
    TZipHeaderInfo e;
    // Preset so the test can show that the central reader leaves this local-header field alone.
    e.LocalExtraFieldLength = 77;
    ASSERT_TRUE(e.ReadCentralRecord(s));
    ExpectCentralFields(e, f);
    EXPECT_FALSE(e.FileComment) << "comments are fetched on demand";
    EXPECT_EQ(e.CentralRecordOffset, 4u);
    EXPECT_EQ(e.LocalExtraFieldLength, 77) << "belongs to the local header";
    // The stored "dir/sub/file.txt" splits at its last separator, and the directory keeps a
    // trailing backslash. FileNameLength stays 16 because the two converted parts together are
    // still 16 bytes.
    EXPECT_EQ(e.Directory, "dir\\sub\\");
    EXPECT_EQ(e.FileName, "file.txt");
    EXPECT_EQ(e.FileNameLength, 16);
    EXPECT_TRUE(e.Encrypted());
    EXPECT_TRUE(e.HasDataDescriptor());
    EXPECT_TRUE(e.HasComment());
    // The reader consumes the extra field and the comment as well, so the stream stops exactly
    // before "NEXT".
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(4 + Central(f).size()));
}

// A record cut anywhere before the end of its name, or with a wrong signature, is not read and
// leaves the stream where it was. Cut inside the extra field or the comment, it is read: those
// are skipped, not read.
TEST(Records, CentralRecordCutShortOrForeignIsRefused) {
    const Fields f;
    const std::string whole = Central(f);
    // Here named is 46 + 16 = 62, and the whole record is 62 + 5 + 6 = 73 bytes. Cuts from 62
    // through 72 land in the extra field or the comment and must still be read.
    const size_t named = 46 + f.name.size();
    for (size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        TMemoryStream stream("ab" + whole.substr(0, length));
        stream.Seek(2, soFromBeginning);
        TStream* s = &stream;
        TZipHeaderInfo e;
        EXPECT_EQ(e.ReadCentralRecord(s), length >= named);
        if (length < named) {
            // Only failed reads are checked for restoring the position; after a successful read of
            // a cut record the position is not asserted.
            EXPECT_EQ(stream.Position(), 2);
        }
    }
    // The local signature in an otherwise valid central record must be refused, and the stream
    // must not move.
    Fields local = f;
    local.signature = 0x04034B50;
    TMemoryStream stream(Central(local));
    TStream* s = &stream;
    TZipHeaderInfo e;
    EXPECT_FALSE(e.ReadCentralRecord(s));
    EXPECT_EQ(stream.Position(), 0);
}

// Parts of a split archive: the record's first N bytes end part one, the rest starts part two.
TEST(Records, CentralRecordSplitAcrossParts) {
    const Fields f;
    const std::string whole = Central(f);
    // Cut 0 puts the whole record in part two, 4 ends part one right after the signature, and 45
    // leaves a single fixed byte for part two.
    for (size_t cut : {0, 1, 3, 4, 20, 45}) {
        SCOPED_TRACE("first part holds " + std::to_string(cut) + " bytes of the record");
        TMemoryStream first("xyz" + whole.substr(0, cut));
        TMemoryStream second(whole.substr(cut) + "NEXT");
        int switches = 0;
        // The continuation moves the caller's stream pointer to the second part and counts how
        // often it is called. ReadCentralRecord takes the pointer by reference, so s follows the
        // switch.
        const TZipHeaderInfo::TContinuation nextPart = [&](TZipHeaderInfo&, TStream*& S) {
            ++switches;
            S = &second;
        };

        first.Seek(3, soFromBeginning);
        TStream* s = &first;
        TZipHeaderInfo without;
        // Without a continuation the cut record fails. It fails even when part one holds none of
        // it (cut 0), and it leaves s on first at position 3, which the next read then starts
        // from.
        EXPECT_FALSE(without.ReadCentralRecord(s));
        EXPECT_EQ(s, &first);
        EXPECT_EQ(first.Position(), 3);

        TZipHeaderInfo with;
        // With the continuation, exactly one switch happens, and part two is left after the
        // remaining bytes, just before "NEXT".
        ASSERT_TRUE(with.ReadCentralRecord(s, nextPart));
        EXPECT_EQ(switches, 1);
        EXPECT_EQ(s, &second);
        EXPECT_EQ(second.Position(), static_cast<int64_t>(whole.size() - cut));
        ExpectCentralFields(with, f);
        EXPECT_EQ(with.FileName, "file.txt");
        // The offset is taken in the part where the record began, not in the part where it ended.
        EXPECT_EQ(with.CentralRecordOffset, 3u);
    }
    // Bytes that cannot begin a record are no record that goes on elsewhere.
    TMemoryStream first("PK\x07");
    TMemoryStream second(whole);
    int switches = 0;
    TStream* s = &first;
    TZipHeaderInfo e;
    EXPECT_FALSE(e.ReadCentralRecord(s, [&](TZipHeaderInfo&, TStream*& S) {
        ++switches;
        S = &second;
    }));
    EXPECT_EQ(switches, 0);
    EXPECT_EQ(s, &first);
    EXPECT_EQ(first.Position(), 0);
}

TEST(Records, LocalHeaderIsReadUpToItsName) {
    Fields f;
    TMemoryStream stream("0123456" + Local(f) + "data");
    stream.Seek(7, soFromBeginning);
    TZipHeaderInfo e;
    // The central-only extra length and a cached comment are preset. After the read the extra
    // length survives but the comment is dropped, and the other central-only fields read back as
    // zero.
    e.ExtraFieldLength = 77;
    e.SetFileComment("old");
    ASSERT_TRUE(e.ReadLocalHeader(stream));
    // The local reader stops after the name, at 7 + 30 + 16 = 53; the 5-byte extra field is left
    // unread, and its size lands in LocalExtraFieldLength.
    EXPECT_EQ(stream.Position(), static_cast<int64_t>(7 + 30 + f.name.size()));
    EXPECT_EQ(e.VersionMadeBy, 0);
    EXPECT_EQ(e.VersionNeeded, 0x14);
    EXPECT_EQ(e.Flags, 9);
    EXPECT_EQ(e.CompressionMethod, 6);
    EXPECT_EQ(e.FileDateTime, f.dateTime);
    EXPECT_EQ(e.CRC32, f.crc);
    EXPECT_EQ(e.CompressedSize, 1234);
    EXPECT_EQ(e.UncompressedSize, 5678);
    EXPECT_EQ(e.LocalExtraFieldLength, 5);
    EXPECT_EQ(e.ExtraFieldLength, 77) << "belongs to the central record";
    EXPECT_EQ(e.FileCommentLength, 0);
    EXPECT_EQ(e.DiskNumberStart, 0);
    EXPECT_EQ(e.InternalAttributes, 0);
    EXPECT_EQ(e.ExternalAttributes, 0);
    EXPECT_EQ(e.LocalHeaderOffset, 7u);
    // Zero even though this header was read at offset 7: only the local offset is set from the
    // stream position.
    EXPECT_EQ(e.CentralRecordOffset, 0u);
    EXPECT_EQ(e.Directory, "dir\\sub\\");
    EXPECT_EQ(e.FileName, "file.txt");
    EXPECT_FALSE(e.FileComment);

    const std::string whole = Local(f);
    // Every cut before the name is complete fails and rewinds to 2. Unlike the central reader,
    // there are no trailing parts that may be missing.
    for (size_t length = 0; length < 30 + f.name.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        TMemoryStream cut("ab" + whole.substr(0, length));
        cut.Seek(2, soFromBeginning);
        TZipHeaderInfo r;
        EXPECT_FALSE(r.ReadLocalHeader(cut));
        EXPECT_EQ(cut.Position(), 2);
    }
    // A central record's signature is not a local header's, so the local reader rejects it in
    // place.
    TMemoryStream central(Central(f));
    TZipHeaderInfo r;
    EXPECT_FALSE(r.ReadLocalHeader(central));
    EXPECT_EQ(central.Position(), 0);
}

// Stored names: slashes become backslashes, names flagged UTF-8 are kept, others are code page
// 437 and become UTF-8; the split is at the last backslash or colon.
TEST(Records, StoredNamesAreConvertedAndSplit) {
    // Lengths count converted bytes. "C:file" is stored in 6 bytes but gives "C:\\" and "file", 3
    // + 4 = 7, because a split at a colon still gains a backslash. The code-page string of 7 bytes
    // converts to 5 + 5 = 10.
    struct Case {
        const char* why;
        std::string stored;
        uint16_t flags;
        std::string directory, fileName;
        int16_t length;
    } cases[] = {
        {"path", "dir/sub/file.txt", 0, "dir\\sub\\", "file.txt", 16},
        {"backslashes as stored", "dir\\file", 0, "dir\\", "file", 8},
        {"trailing slash: a directory entry", "dir/sub/", 0, "dir\\sub\\", "", 8},
        {"no directory", "file", 0, "", "file", 4},
        {"empty name", "", 0, "", "", 0},
        {"drive letter and colon", "C:file", 0, "C:\\", "file", 7},
        {"colon after the last backslash", "a\\b:c", 0, "a\\b:\\", "c", 6},
        {"code page 437 becomes UTF-8", "d\x81r/\x82t\x82", 0, "d\xC3\xBCr\\", "\xC3\xA9t\xC3\xA9",
         10},
        {"box-drawing bytes", "\xC9\xCD\xBB", 0, "", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97", 9},
        {"UTF-8 flag keeps the bytes", "d\xC3\xBCr/\xC3\xA9t", 0x0800, "d\xC3\xBCr\\", "\xC3\xA9t",
         8},
        {"UTF-8 flag with other flags", "caf\xC3\xA9", 0x0809, "", "caf\xC3\xA9", 5},
    };
    // Both readers must convert and split a name the same way, so each case is run through a
    // central record and a local header.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Fields f;
        f.name = c.stored;
        f.flags = c.flags;
        TMemoryStream central(Central(f));
        TStream* s = &central;
        TZipHeaderInfo e;
        ASSERT_TRUE(e.ReadCentralRecord(s));
        EXPECT_EQ(e.Directory, c.directory);
        EXPECT_EQ(e.FileName, c.fileName);
        EXPECT_EQ(e.FileNameLength, c.length);

        TMemoryStream local(Local(f));
        TZipHeaderInfo l;
        ASSERT_TRUE(l.ReadLocalHeader(local));
        EXPECT_EQ(l.Directory, c.directory);
        EXPECT_EQ(l.FileName, c.fileName);
        EXPECT_EQ(l.FileNameLength, c.length);
    }
}

// The length follows the names, also in a record used before: it never keeps the stored
// (unconverted) length of an earlier reading.
TEST(Records, NameSettersKeepTheLengthInStep) {
    TZipHeaderInfo e;
    // SetDirectory adds the missing trailing backslash. FileNameLength then counts directory plus
    // name: 4 + 4 = 8 after SetFileName("name").
    e.SetDirectory("a\\b");
    EXPECT_EQ(e.Directory, "a\\b\\");
    e.SetFileName("name");
    EXPECT_EQ(e.FileNameLength, 8);
    // Setting the length by hand and then passing unchanged values shows that the setters return
    // early on equal values and do not recompute.
    e.FileNameLength = 99;
    e.SetFileName("name");
    e.SetDirectory("a\\b\\");
    EXPECT_EQ(e.FileNameLength, 99) << "equal values are not assigned";
    e.SetFileName("Name");
    EXPECT_EQ(e.FileNameLength, 8) << "comparison is case-sensitive";
    // An empty directory gets no backslash, so the length falls to the name alone, 4.
    e.SetDirectory("");
    EXPECT_EQ(e.Directory, "");
    EXPECT_EQ(e.FileNameLength, 4);

    Fields f;
    f.name = "\x82.txt"; // stored 5 bytes, 6 once converted
    TZipHeaderInfo reused;
    // The same record is read twice so that a length left over from a previous reading would show:
    // 6 is expected both times, never the stored 5.
    for (int reading = 0; reading < 2; ++reading) {
        TMemoryStream stream(Central(f));
        TStream* s = &stream;
        ASSERT_TRUE(reused.ReadCentralRecord(s));
        EXPECT_EQ(reused.FileNameLength, 6) << "reading " << reading;
    }
    // A 70000-byte path gives 70000 − 65536 = 4464 once the length is kept in 16 signed bits.
    std::string lengthy(70000 - 3, 'x');
    e.SetDirectory("");
    e.SetFileName(lengthy + "abc");
    EXPECT_EQ(e.FileNameLength, static_cast<int16_t>(70000 - 65536)) << "truncated to 16 bits";
}

TEST(Records, CommentsAreCachedCopiesOrAbsent) {
    TZipHeaderInfo e;
    // An embedded NUL must survive, so the comment is built with an explicit length of 3.
    e.SetFileComment(std::string("a\0b", 3));
    ASSERT_TRUE(e.FileComment);
    EXPECT_EQ(*e.FileComment, std::string("a\0b", 3)) << "raw bytes, NUL included";
    EXPECT_EQ(e.FileCommentLength, 3);
    e.SetFileComment(std::nullopt);
    EXPECT_FALSE(e.FileComment);
    EXPECT_EQ(e.FileCommentLength, 0);
    // Setting an empty comment clears the cache just as nullopt does, and the length becomes 0.
    e.SetFileComment("x");
    e.SetFileComment("");
    EXPECT_FALSE(e.FileComment);
    EXPECT_EQ(e.FileCommentLength, 0);

    TEndCentral end;
    end.SetComment("archive");
    ASSERT_TRUE(end.Comment);
    EXPECT_EQ(*end.Comment, "archive");
    EXPECT_EQ(end.CommentLength, 7);
    EXPECT_TRUE(end.HasComment());
    end.SetComment("");
    EXPECT_FALSE(end.Comment);
    EXPECT_FALSE(end.HasComment());
}

// Out-of-range fields are clamped. Hour 24 or 31 becomes 23, minute 61 becomes 59, and halved
// seconds 31 become 29 (58 s). Month or day 0 becomes 1, month 15 becomes 12, and year offset 127
// becomes 119 (2099). Days are not checked against the month, so 31 April and 30 February pass. A
// cleared 0 becomes 1 January 1980 because its month and day are raised to 1.
TEST(Records, DatesAreSanitised) {
    struct Case {
        const char* why;
        uint32_t stored, expected;
    } cases[] = {
        {"24:61:62 becomes 23:59:58", Raw(21, 5, 6, 24, 61, 31), Dos(2001, 5, 6, 23, 59, 58)},
        {"hour 31", Raw(21, 5, 6, 31, 0, 0), Dos(2001, 5, 6, 23, 0, 0)},
        {"month 0 and day 0 become 1 January", Raw(21, 0, 0, 10, 20, 15),
         Dos(2001, 1, 1, 10, 20, 30)},
        {"month 15", Raw(21, 15, 9, 1, 2, 3), Dos(2001, 12, 9, 1, 2, 6)},
        {"year 2107 becomes 2099", Raw(127, 12, 31, 8, 0, 0), Dos(2099, 12, 31, 8, 0, 0)},
        {"the cleared value 0", 0, Dos(1980, 1, 1, 0, 0, 0)},
        {"a valid value, bit for bit", Dos(2024, 7, 15, 12, 30, 4), Dos(2024, 7, 15, 12, 30, 4)},
        {"the largest valid value", Dos(2099, 12, 31, 23, 59, 58), Dos(2099, 12, 31, 23, 59, 58)},
        {"31 April passes", Dos(2001, 4, 31, 0, 0, 0), Dos(2001, 4, 31, 0, 0, 0)},
        {"30 February passes", Dos(2001, 2, 30, 0, 0, 0), Dos(2001, 2, 30, 0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(SanitizeDosDateTime(c.stored), c.expected);
        // Both readers store the sanitised value.
        Fields f;
        f.dateTime = c.stored;
        // Both readers are fed the same raw value so that each is shown to sanitise on its own.
        TMemoryStream central(Central(f)), local(Local(f));
        TStream* s = &central;
        TZipHeaderInfo e, l;
        ASSERT_TRUE(e.ReadCentralRecord(s));
        ASSERT_TRUE(l.ReadLocalHeader(local));
        EXPECT_EQ(e.FileDateTime, c.expected);
        EXPECT_EQ(l.FileDateTime, c.expected);
    }
}

// ---------------------------------------------------------------------------------------------
// The end record in the tail

TEST(Records, LocateFindsTheEndRecordNearestTheEnd) {
    // A complete end record with total 99, embedded in a comment, shows that Locate takes the
    // signature nearest the end of the stream.
    EndFields fake;
    fake.total = 99;
    const std::string fakeRecord = End(fake);
    struct Case {
        const char* why;
        std::string bytes;
        bool found;
        uint16_t total;
        uint16_t commentLength;
        uint32_t commentPosition;
    } cases[] = {
        {"the record alone", End({}), true, 4, 0, 22},
        {"after data, with a comment", "DATA" + End({.comment = "hello"}), true, 4, 5, 26},
        {"the signature inside the comment wins", "DATA" + End({.comment = fakeRecord + "tail"}),
         true, 99, 0, 4 + 22 + 22},
        {"a signature 21 bytes before the end cannot start a record",
         End({.comment = std::string("PK\x05\x06", 4) + std::string(17, 'z')}), true, 4, 21, 22},
        {"the declared comment length is not checked",
         End({.comment = "ab", .declaredComment = 500}), true, 4, 500, 22},
        {"the longest comment", "D" + End({.comment = std::string(65535, 'c')}), true, 4, 65535,
         23},
        {"one byte too far from the end", End({.comment = std::string(65536, 'c')}), false, 0, 0,
         0},
        {"first signature byte everywhere, no record", std::string(70000, 'P'), false, 0, 0, 0},
        {"a central record is no end record", Central(Fields{}), false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TMemoryStream stream(c.bytes);
        TEndCentral end;
        // Signature, cached comment and Modified are preset to values Locate would never produce,
        // so any write to them by Locate shows.
        end.Signature = 1;
        end.SetComment("cached");
        end.Modified = true;
        ASSERT_EQ(end.Locate(stream), c.found);
        if (c.found) {
            EXPECT_EQ(end.TotalEntries, c.total);
            EXPECT_EQ(end.CommentLength, c.commentLength);
            EXPECT_EQ(end.CommentPosition, c.commentPosition);
        }
        // Locate reads fields; it leaves what it does not read alone.
        EXPECT_EQ(end.Signature, 1u);
        EXPECT_EQ(end.Comment, "cached");
        EXPECT_TRUE(end.Modified);
    }

    // One stream is located again just to show that each numeric field lands in its own slot.
    TMemoryStream stream(End({}));
    TEndCentral end;
    ASSERT_TRUE(end.Locate(stream));
    EXPECT_EQ(end.ThisDisk, 1);
    EXPECT_EQ(end.CentralStartDisk, 2);
    EXPECT_EQ(end.EntriesThisDisk, 3);
    EXPECT_EQ(end.TotalEntries, 4);
    EXPECT_EQ(end.CentralSize, 0x11223344u);
    EXPECT_EQ(end.CentralOffset, 0x55667788u);
}

// An empty file is an archive without entries; 1 to 21 bytes hold no record.
TEST(Records, LocateOnStreamsTooShortForARecord) {
    TMemoryStream empty;
    TEndCentral end;
    end.TotalEntries = 5;
    // An empty stream counts as success with no fields read, so the preset 5 survives.
    EXPECT_TRUE(end.Locate(empty));
    EXPECT_EQ(end.TotalEntries, 5) << "nothing is read from an empty stream";
    const std::string record = End({});
    // Each prefix of 1 to 21 bytes is shorter than the 22-byte fixed part and must be rejected.
    for (size_t length = 1; length < 22; ++length) {
        SCOPED_TRACE(length);
        TMemoryStream stream(record.substr(0, length));
        EXPECT_FALSE(TEndCentral().Locate(stream));
    }
}

class Signatures : public ::testing::Test {
protected:
    // Resets in TearDown, so the remaining tests see the standard signatures even when an
    // expectation here fails part way.
    void TearDown() override { SetSignatures(0, 0, 0); }
};

TEST_F(Signatures, ReplacedAndRestored) {
    SetSignatures(0x11223344, 0x55667788, 0x99AABBCC);
    EXPECT_EQ(CentralSignature, 0x11223344u);
    // The local signature is also kept as bytes, little-endian, so 0x55667788 gives 0x88 first and
    // 0x55 last. The end signature's first byte is likewise its low byte, 0xCC.
    EXPECT_EQ(LocalSignatureBytes[0], 0x88);
    EXPECT_EQ(LocalSignatureBytes[3], 0x55);
    EXPECT_EQ(EndSignatureByte, 0xCC);
    // A new end record picks up the end signature in force when it is constructed.
    EXPECT_EQ(TEndCentral().Signature, 0x99AABBCCu);

    Fields f;
    TMemoryStream standard(Local(f));
    // Once replaced, the standard local signature is refused, and only the custom one in the next
    // header is accepted.
    EXPECT_FALSE(TZipHeaderInfo().ReadLocalHeader(standard));
    f.signature = 0x55667788;
    TMemoryStream custom(Local(f));
    EXPECT_TRUE(TZipHeaderInfo().ReadLocalHeader(custom));
    f.signature = 0x11223344;
    TMemoryStream central(Central(f));
    TStream* s = &central;
    EXPECT_TRUE(TZipHeaderInfo().ReadCentralRecord(s));
    TMemoryStream tail(End({.signature = 0x99AABBCC}));
    EXPECT_TRUE(TEndCentral().Locate(tail));

    // Zero for all three restores the standard signatures and their byte forms.
    SetSignatures(0, 0, 0);
    EXPECT_EQ(CentralSignature, 0x02014B50u);
    EXPECT_EQ(LocalSignature, 0x04034B50u);
    EXPECT_EQ(EndSignature, 0x06054B50u);
    EXPECT_EQ(LocalSignatureBytes[0], 'P');
    EXPECT_EQ(LocalSignatureBytes[1], 'K');
    EXPECT_EQ(LocalSignatureBytes[2], 3);
    EXPECT_EQ(LocalSignatureBytes[3], 4);
    EXPECT_EQ(EndSignatureByte, 'P');
}

// ---------------------------------------------------------------------------------------------
// Copies

TEST(Records, AssignCopiesEveryField) {
    Fields f;
    TMemoryStream stream("ab" + Central(f));
    stream.Seek(2, soFromBeginning);
    TStream* s = &stream;
    TZipHeaderInfo source;
    ASSERT_TRUE(source.ReadCentralRecord(s));
    // LocalExtraFieldLength, the comment and Selected are set after the read so the copy check
    // covers fields the central reader does not fill.
    source.LocalExtraFieldLength = 44;
    source.SetFileComment("remark");
    source.Selected = true;

    // Assign and AssignTo run in both directions and must give identical copies.
    for (bool viaAssignTo : {false, true}) {
        SCOPED_TRACE(viaAssignTo ? "AssignTo" : "Assign");
        TZipHeaderInfo copy;
        if (viaAssignTo)
            source.AssignTo(copy);
        else
            copy.Assign(source);
        ExpectCentralFields(copy, f);
        EXPECT_EQ(copy.LocalExtraFieldLength, 44);
        EXPECT_EQ(copy.CentralRecordOffset, 2u);
        EXPECT_EQ(copy.Directory, "dir\\sub\\");
        EXPECT_EQ(copy.FileName, "file.txt");
        EXPECT_EQ(copy.FileNameLength, 16);
        EXPECT_EQ(copy.FileComment, "remark");
        EXPECT_TRUE(copy.Selected);
    }
}

// The destination starts with another entry's cached comment. The copy must never keep it: it
// takes the source's cached text, or else has none, while FileCommentLength is always copied.
TEST(Records, AssignCopiesTheCachedCommentOnlyWhenPresent) {
    struct Case {
        const char* why;
        uint16_t sourceLength;
        const char* sourceCached; // nullptr: not cached
        const char* expected;     // nullptr: absent
    } cases[] = {
        {"cached in the source", 6, "remark", "remark"},
        {"the source's is not cached: fetched anew for this entry", 6, nullptr, nullptr},
        {"the source has none", 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TZipHeaderInfo source, dest;
        if (c.sourceCached) source.SetFileComment(c.sourceCached);
        source.FileCommentLength = c.sourceLength;
        source.SetDirectory("d");
        source.SetFileName("f");
        source.Selected = true;
        dest.SetFileComment("comment of another entry");
        dest.Assign(source);
        EXPECT_EQ(dest.FileCommentLength, c.sourceLength);
        if (c.expected)
            EXPECT_EQ(dest.FileComment, c.expected);
        else
            EXPECT_FALSE(dest.FileComment);
        EXPECT_EQ(dest.Directory, "d\\");
        EXPECT_EQ(dest.FileName, "f");
        // "d\\" plus "f" gives 2 + 1 = 3.
        EXPECT_EQ(dest.FileNameLength, 3);
        EXPECT_TRUE(dest.Selected);
    }
    TZipHeaderInfo self;
    self.SetFileComment("kept");
    // Self-assignment must not clear the cached comment.
    self.Assign(self);
    EXPECT_EQ(self.FileComment, "kept");
}

TEST(Records, EndRecordAssign) {
    TEndCentral source;
    TMemoryStream stream("xy" + End({.comment = "hello"}));
    ASSERT_TRUE(source.Locate(stream));
    source.SetComment("hi"); // cached text shorter than the declared length
    source.CommentLength = 9;
    source.Modified = true;

    TEndCentral dest;
    dest.Assign(source);
    EXPECT_EQ(dest.ThisDisk, 1);
    EXPECT_EQ(dest.CentralStartDisk, 2);
    EXPECT_EQ(dest.EntriesThisDisk, 3);
    EXPECT_EQ(dest.TotalEntries, 4);
    EXPECT_EQ(dest.CentralSize, 0x11223344u);
    EXPECT_EQ(dest.CentralOffset, 0x55667788u);
    // The comment position is 2 bytes of "xy" plus the 22-byte fixed part.
    EXPECT_EQ(dest.CommentPosition, 24u);
    EXPECT_EQ(dest.Comment, "hi");
    // CommentLength follows the copied text ("hi", 2), not the source's length of 9.
    EXPECT_EQ(dest.CommentLength, 2) << "the length of the copy";
    EXPECT_FALSE(dest.Modified) << "Modified is not copied";

    TEndCentral uncached, other;
    uncached.CommentLength = 5;
    other.SetComment("other archive");
    // A source with no cached comment clears the destination's cache but still passes on its
    // length of 5.
    uncached.AssignTo(other);
    EXPECT_FALSE(other.Comment);
    EXPECT_EQ(other.CommentLength, 5);
}

// Each mismatch must throw EConvertError whose message names the source class first and the
// destination second, for both Assign and AssignTo.
TEST(Records, AssignBetweenUnrelatedClassesFails) {
    TZipHeaderInfo entry;
    TEndCentral end;
    TSortedZip list(dmAccept);
    struct Case {
        const char* why;
        std::function<void()> assign;
        const char* message;
    } cases[] = {
        {"end record into entry", [&] { entry.Assign(end); },
         "Cannot assign a TEndCentral to a TZipHeaderInfo"},
        {"entry into end record", [&] { end.Assign(entry); },
         "Cannot assign a TZipHeaderInfo to a TEndCentral"},
        {"a list into an entry", [&] { entry.Assign(list); },
         "Cannot assign a TSortedZip to a TZipHeaderInfo"},
        {"entry to a list", [&] { entry.AssignTo(list); },
         "Cannot assign a TZipHeaderInfo to a TSortedZip"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        try {
            c.assign();
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Sort orders

struct Item {
    // The id travels in CRC32, so entries can be recognised after sorting.
    int id;
    std::string directory = "", fileName = "";
    uint32_t date = Dos(2000, 1, 1, 0, 0, 0);
    int32_t compressed = 0, uncompressed = 0;
    uint16_t disk = 0;
    uint32_t offset = 0;
};

std::vector<int> Sorted(TZipSortMode Mode, const std::vector<Item>& Items) {
    TSortedZip list(dmAccept);
    list.SortMode = Mode;
    for (const Item& it : Items) {
        auto e = std::make_unique<TZipHeaderInfo>();
        e->CRC32 = static_cast<uint32_t>(it.id);
        e->SetDirectory(it.directory);
        e->SetFileName(it.fileName);
        e->FileDateTime = it.date;
        e->CompressedSize = it.compressed;
        e->UncompressedSize = it.uncompressed;
        e->DiskNumberStart = it.disk;
        e->LocalHeaderOffset = it.offset;
        // Ownership passes to the list only after Add returns; if Add throws, the unique_ptr still
        // frees the entry.
        list.Add(e.get());
        e.release(); // the list owns it now
    }
    std::vector<int> ids;
    for (int32_t i = 0; i < list.Count(); ++i)
        ids.push_back(static_cast<int>(static_cast<TZipHeaderInfo*>(list.Get(i))->CRC32));
    return ids;
}

TEST(Records, EverySortOrder) {
    struct Case {
        const char* why;
        TZipSortMode mode;
        std::vector<Item> items;
        std::vector<int> expected;
    } cases[] = {
        {"ByName: ASCII case ignored, letters fold up (so 'a' < '_'), bytes unsigned, prefix "
         "first, equal paths in reverse arrival",
         ByName,
         {{1, "Docs\\", "b.txt"},
          {2, "docs\\", "B.TXT"},
          {3, "", "a"},
          {4, "", "_"},
          {5, "", "\xC3\xA9"},
          {6, "docs\\", "b"}},
         {3, 6, 2, 1, 4, 5}},
        {"ByFileName ignores the directory",
         ByFileName,
         {{1, "z\\", "a"}, {2, "a\\", "B"}, {3, "b\\", "A"}},
         {3, 1, 2}},
        {"ByDirectoryName ignores the name",
         ByDirectoryName,
         {{1, "b\\", "x"}, {2, "A\\", "y"}, {3, "", "z"}, {4, "a\\", "w"}},
         {3, 4, 2, 1}},
        {"ByDate: newest first, equal dates in arrival order, invalid dates oldest",
         ByDate,
         {{.id = 1, .date = Dos(2001, 3, 1, 0, 0, 0)},
          {.id = 2, .date = Dos(2010, 3, 1, 12, 0, 0)},
          {.id = 3, .date = Dos(2020, 2, 30, 0, 0, 0)},
          {.id = 4, .date = Dos(2010, 3, 1, 12, 0, 0)},
          {.id = 5, .date = Dos(2030, 4, 31, 0, 0, 0)},
          {.id = 6, .date = Dos(2010, 3, 1, 12, 0, 2)}},
         {6, 2, 4, 1, 3, 5}},
        {"ByCompressedSize: largest first, equal sizes in arrival order",
         ByCompressedSize,
         {{.id = 1, .compressed = 10},
          {.id = 2, .compressed = 300},
          {.id = 3, .compressed = 10},
          {.id = 4, .compressed = 0},
          {.id = 5, .compressed = 300}},
         {2, 5, 1, 3, 4}},
        {"ByUnCompressedSize: the same with the other size",
         ByUnCompressedSize,
         {{.id = 1, .compressed = 999, .uncompressed = 10},
          {.id = 2, .uncompressed = 300},
          {.id = 3, .uncompressed = 10},
          {.id = 4, .compressed = 5}},
         {2, 1, 3, 4}},
        {"ByRate: least compressed first, equal percentages in reverse arrival",
         ByRate,
         {{.id = 1, .compressed = 50, .uncompressed = 100},
          {.id = 2, .compressed = 90, .uncompressed = 100},
          {.id = 3, .compressed = 10, .uncompressed = 0},
          {.id = 4, .compressed = 100, .uncompressed = 200},
          {.id = 5, .compressed = 1, .uncompressed = 8},
          {.id = 6, .compressed = 12, .uncompressed = 100}},
         {2, 4, 1, 6, 5, 3}},
        {"ByNone: part, then local header offset (compared as signed 32-bit values)",
         ByNone,
         {{.id = 1, .disk = 1, .offset = 0},
          {.id = 2, .offset = 500},
          {.id = 3, .offset = 100},
          {.id = 4, .offset = 0x80000000u},
          {.id = 5, .disk = 1, .offset = 100}},
         {4, 3, 2, 1, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Sorted(c.mode, c.items), c.expected);
    }
}

TEST(Records, SortedZipDefaultsAndPhysicalDuplicates) {
    // With dmError, a duplicate in the default ByNone order throws. Equal local header offsets on
    // the same disk make two entries duplicates.
    TSortedZip list(dmError);
    EXPECT_EQ(list.SortMode, ByNone);
    EXPECT_TRUE(list.OwnsObjects);
    auto a = std::make_unique<TZipHeaderInfo>();
    auto b = std::make_unique<TZipHeaderInfo>();
    a->LocalHeaderOffset = b->LocalHeaderOffset = 64;
    list.Add(a.release());
    // Two entries naming the same local header compare equal in the physical order.
    EXPECT_THROW(list.Add(b.get()), EListError);
    EXPECT_EQ(list.Count(), 1);
}

} // namespace
