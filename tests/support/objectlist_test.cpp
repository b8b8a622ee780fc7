/*
 * Tests TObjectList and its sorted subclass: growth and the item limit, index errors that leave
 * the list untouched, ownership deciding what freeing destroys, Neighbour walks, key order under
 * the three duplicate policies, and streaming through a class registry. TItem counts its live
 * instances so tests can see what a list freed, and Items keeps test-made objects alive whatever
 * the lists do. The Streaming fixture registers TItem, with a reader and writer of four
 * little-endian key bytes, before each test and unregisters every class afterwards, so
 * registrations made by one test never reach another.
 */
#include "support/objectlist.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// TItem counts its living instances so that tests can tell whether a list freed it.
class TItem : public TObject {
public:
    // Live rises in the constructor and falls in the destructor, so its change across a block is
    // the number of TItems the block kept alive.
    explicit TItem(int32_t Key = 0, int Tag = 0) : Key(Key), Tag(Tag) { ++Live; }
    ~TItem() override { --Live; }
    std::string ClassName() const override { return "TItem"; }

    int32_t Key;
    int Tag;
    // Shared by all tests; each test compares against its own starting value instead of zero.
    static inline int Live = 0;
};

class TOther : public TObject {
public:
    std::string ClassName() const override { return "TOther"; }
};

// Orders items by Key, the way the engine's views order entries by one field.
class TItemList : public TSortedObjectList {
public:
    using TSortedObjectList::TSortedObjectList;
    // Casts both arguments to TItem unchecked, so only TItems may go into this list; a result of 0
    // is where the duplicate policy applies.
    int Compare(TObject* A, TObject* B) const override {
        const int32_t a = static_cast<TItem*>(A)->Key;
        const int32_t b = static_cast<TItem*>(B)->Key;
        return a < b ? -1 : a > b ? 1 : 0;
    }
};

// Owns the items a test makes, whatever the lists do with them.
class Items {
public:
    // The pointer stays valid until Items is destroyed, since the unique_ptr owns it; lists given
    // it are set not to own their items.
    TItem* Make(int32_t Key, int Tag = 0) {
        Owned.push_back(std::make_unique<TItem>(Key, Tag));
        return Owned.back().get();
    }

private:
    std::vector<std::unique_ptr<TItem>> Owned;
};

// Casts every slot to TItem, so only lists holding TItems, with no null slots, may be passed.
std::vector<int> Tags(const TObjectList& List) {
    std::vector<int> Result;
    for (int32_t i = 0; i < List.Count(); ++i)
        Result.push_back(static_cast<TItem*>(List.Get(i))->Tag);
    return Result;
}

// Fails the test if Action returns, and compares Message() of a caught E; an exception of another
// type propagates and fails the test.
template <typename E, typename F>
void ExpectError(F&& Action, const std::string& Message) {
    try {
        Action();
        ADD_FAILURE() << "no exception, expected: " << Message;
    } catch (const E& e) {
        EXPECT_EQ(e.Message(), Message);
    }
}

TEST(ObjectList, GrowsBy4Then8Then16AndStopsAt65520Items) {
    TObjectList List;
    // Non-owning, so the null entries are never handed to a free.
    List.OwnsObjects = false;
    std::vector<int32_t> Capacities;
    for (int32_t i = 0; i < 65520; ++i) {
        ASSERT_EQ(List.Add(nullptr), i);
        // Records each capacity once, when it first appears.
        if (Capacities.empty() || Capacities.back() != List.Capacity())
            Capacities.push_back(List.Capacity());
    }
    const std::vector<int32_t> Start(Capacities.begin(), Capacities.begin() + 7);
    EXPECT_EQ(Start, (std::vector<int32_t>{4, 8, 16, 32, 48, 64, 80}));
    // From 16 on, each step adds 16, so 65,520 is 4095 × 16.
    for (size_t i = 3; i < Capacities.size(); ++i)
        ASSERT_EQ(Capacities[i] - Capacities[i - 1], 16) << "after " << Capacities[i - 1];
    EXPECT_EQ(List.Capacity(), 65520);

    // The next step, to 65,536, is beyond the limit of 65,534 slots.
    ExpectError<EListError>([&] { List.Add(nullptr); }, "List index out of bounds (65536)");
    ExpectError<EListError>([&] { List.Insert(0, nullptr); }, "List index out of bounds (65536)");
    EXPECT_EQ(List.Count(), 65520);
    EXPECT_EQ(List.Capacity(), 65520);
    // With the capacity set straight to MaxListSize, Add has room and succeeds without growing.
    List.SetCapacity(MaxListSize);
    List.Add(nullptr);
    EXPECT_EQ(List.Count(), 65521);
}

TEST(ObjectList, IndexAndCapacityErrorsLeaveTheListUnchanged) {
    Items Made;
    TObjectList List;
    List.OwnsObjects = false;
    for (int Tag : {1, 2, 3})
        List.Add(Made.Make(0, Tag));
    TItem* Spare = Made.Make(0, 9);
    struct Case {
        const char* Why;
        std::function<void()> Action;
        const char* Message;
    } Cases[] = {
        {"Get(Count)", [&] { List.Get(3); }, "List index out of bounds (3)"},
        {"Get(-1)", [&] { List.Get(-1); }, "List index out of bounds (-1)"},
        {"Put(Count)", [&] { List.Put(3, Spare); }, "List index out of bounds (3)"},
        {"Insert beyond Count", [&] { List.Insert(4, Spare); }, "List index out of bounds (4)"},
        {"Insert(-1)", [&] { List.Insert(-1, Spare); }, "List index out of bounds (-1)"},
        {"capacity below Count", [&] { List.SetCapacity(2); }, "List index out of bounds (2)"},
        {"capacity above the limit", [&] { List.SetCapacity(65535); },
         "List index out of bounds (65535)"},
        {"negative count", [&] { List.SetCount(-1); }, "List index out of bounds (-1)"},
        {"count above the limit", [&] { List.SetCount(65535); },
         "List index out of bounds (65535)"},
    };
    // Each case must throw and leave the three items and the capacity of 4 exactly as they were.
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Why);
        ExpectError<EListError>(c.Action, c.Message);
        EXPECT_EQ(Tags(List), (std::vector<int>{1, 2, 3}));
        EXPECT_EQ(List.Capacity(), 4);
    }
    TObjectList Empty;
    // Get(0) on an empty list is out of bounds too.
    ExpectError<EListError>([&] { Empty.Get(0); }, "List index out of bounds (0)");
}

TEST(ObjectList, InsertPutIndexOfAndSetCount) {
    Items Made;
    TObjectList List;
    List.OwnsObjects = false;
    TItem* A = Made.Make(0, 1);
    TItem* B = Made.Make(0, 2);
    TItem* C = Made.Make(0, 3);
    List.Insert(0, B);
    List.Insert(List.Count(), C); // Insert at Count appends
    List.Insert(0, A);
    EXPECT_EQ(Tags(List), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(List.First(), A);
    EXPECT_EQ(List.Last(), C);

    List.Add(A);
    EXPECT_EQ(List.IndexOf(A), 0); // the first slot holding that reference
    // IndexOf compares references, so a fresh item with the same key and tag is not found.
    EXPECT_EQ(List.IndexOf(Made.Make(0, 1)), -1);
    List.Put(3, B);
    EXPECT_EQ(Tags(List), (std::vector<int>{1, 2, 3, 2}));

    List.SetCount(2);
    List.SetCount(6); // the slots that come back are empty, not the old items
    EXPECT_EQ(List.Count(), 6);
    EXPECT_GE(List.Capacity(), 6);
    for (int32_t i = 2; i < 6; ++i)
        EXPECT_EQ(List.Get(i), nullptr) << i;
    // Clear also releases the storage, dropping the capacity to 0.
    List.Clear();
    EXPECT_EQ(List.Count(), 0);
    EXPECT_EQ(List.Capacity(), 0);
}

TEST(ObjectList, OwnershipDecidesWhatFreeingTheListFrees) {
    const int Before = TItem::Live;
    {
        TObjectList Owning;
        for (int i = 0; i < 5; ++i)
            Owning.Add(new TItem(i));
        EXPECT_EQ(TItem::Live, Before + 5);
        Owning.FreeItem(nullptr); // freeing nothing is harmless
    }
    EXPECT_EQ(TItem::Live, Before) << "an owning list frees its items when it is freed";

    Items Made;
    {
        TObjectList Borrowing;
        Borrowing.OwnsObjects = false;
        Borrowing.Add(Made.Make(1));
        // FreeAll on a non-owning list only empties it; Items still owns the item, as the Live
        // check below shows.
        Borrowing.FreeAll();
        EXPECT_EQ(Borrowing.Count(), 0);
    }
    EXPECT_EQ(TItem::Live, Before + 1) << "a list that does not own its items never frees them";
}

TEST(ObjectList, ClearForgetsOwnedItemsWithoutFreeingThem) {
    const int Before = TItem::Live;
    std::vector<std::unique_ptr<TItem>> Survivors;
    {
        TObjectList Owning;
        for (int i = 0; i < 3; ++i)
            Owning.Add(new TItem(i));
        for (int32_t i = 0; i < Owning.Count(); ++i)
            Survivors.emplace_back(static_cast<TItem*>(Owning.Get(i)));
        Owning.Clear();
        EXPECT_EQ(Owning.Count(), 0);
        EXPECT_EQ(TItem::Live, Before + 3);
    }
    EXPECT_EQ(TItem::Live, Before + 3) << "the cleared list has nothing left to free";
    Survivors.clear();
    EXPECT_EQ(TItem::Live, Before);
}

TEST(ObjectList, NeighbourWalksTheListAndRejectsStrangers) {
    Items Made;
    TObjectList Empty;
    // On an empty list nullptr forward asks for index 0 and backward for index -1; both are out of
    // bounds.
    ExpectError<EListError>([&] { Empty.Neighbour(nullptr, true); },
                            "List index out of bounds (0)");
    ExpectError<EListError>([&] { Empty.Neighbour(nullptr, false); },
                            "List index out of bounds (-1)");

    TObjectList List;
    List.OwnsObjects = false;
    TItem* A = Made.Make(0, 1);
    TItem* B = Made.Make(0, 2);
    TItem* C = Made.Make(0, 3);
    for (TItem* Item : {A, B, C})
        List.Add(Item);
    struct Case {
        const char* Why;
        TObject* Item;
        bool Forward;
        TObject* Expected;
    } Cases[] = {
        {"no item forward gives the first", nullptr, true, A},
        {"no item backward gives the last", nullptr, false, C},
        {"after the first", A, true, B},
        {"before the second", B, false, A},
        {"after the last", C, true, nullptr},
        {"before the first", A, false, nullptr},
    };
    // A null item starts the walk at either end; stepping off an end gives nullptr instead of an
    // error.
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Why);
        EXPECT_EQ(List.Neighbour(c.Item, c.Forward), c.Expected);
    }
    TOther Stranger;
    // An object not in the list raises an error naming its class.
    ExpectError<EListError>([&] { List.Neighbour(&Stranger, true); },
                            "tObject TOther not in item list");
}

TEST(SortedObjectList, KeepsItemsInKeyOrderAndFindsThem) {
    Items Made;
    TItemList List(dmError);
    List.OwnsObjects = false;
    for (int32_t Key : {50, 10, 40, 20, 30})
        EXPECT_EQ(List.Add(Made.Make(Key, Key)), 0);
    EXPECT_EQ(Tags(List), (std::vector<int>{10, 20, 30, 40, 50}));

    struct Case {
        int32_t Key;
        bool Found;
        int32_t Index;
    } Cases[] = {{5, false, 0}, {10, true, 0}, {25, false, 2},
                 {30, true, 2}, {50, true, 4}, {60, false, 5}};
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Key);
        TItem Key(c.Key);
        int32_t Index = -1;
        // Find reports whether the key is present and sets Index to its slot or, when absent, to
        // where it would go: 25 belongs between 20 and 30, at 2.
        EXPECT_EQ(List.Find(&Key, Index), c.Found);
        EXPECT_EQ(Index, c.Index);
        // IndexOf goes by key: an equal object outside the list is found at its equal's place.
        EXPECT_EQ(List.IndexOf(&Key), c.Found ? c.Index : -1);
    }
    List.Insert(99, Made.Make(35, 35)); // the index is ignored
    EXPECT_EQ(Tags(List), (std::vector<int>{10, 20, 30, 35, 40, 50}));
    // A sorted list refuses to place an item at a chosen slot.
    ExpectError<EListError>([&] { List.Put(0, Made.Make(1)); },
                            "Cannot <Put> an Object in a sorted list!");
}

TEST(SortedObjectList, DuplicatePolicies) {
    Items Made;
    {
        SCOPED_TRACE("dmAccept puts a new item before its equals");
        TItemList List(dmAccept);
        List.OwnsObjects = false;
        List.Add(Made.Make(1, 100));
        for (int Tag : {1, 2, 3})
            List.Add(Made.Make(5, Tag));
        List.Add(Made.Make(9, 900));
        // Each new key-5 item goes before the earlier ones, so the tags read 3, 2, 1 and Find
        // lands on the newest, at index 1.
        EXPECT_EQ(Tags(List), (std::vector<int>{100, 3, 2, 1, 900}));
        TItem Key(5);
        int32_t Index;
        EXPECT_TRUE(List.Find(&Key, Index));
        EXPECT_EQ(Index, 1);
    }
    {
        SCOPED_TRACE("dmIgnore refuses an equal item and leaves it alone");
        const int Before = TItem::Live;
        TItemList List(dmIgnore); // owning, so a freed refusal would show in Live
        List.Add(new TItem(5, 1));
        TItem Refused(5, 2);
        // Refused lives on the stack; Live staying at Before + 2 shows the owning list neither
        // kept nor freed it.
        List.Add(&Refused);
        EXPECT_EQ(Tags(List), (std::vector<int>{1}));
        EXPECT_EQ(TItem::Live, Before + 2);
    }
    {
        SCOPED_TRACE("dmError raises before anything moves");
        TItemList List(dmError);
        List.OwnsObjects = false;
        List.Add(Made.Make(3, 1));
        List.Add(Made.Make(5, 2));
        ExpectError<EListError>([&] { List.Add(Made.Make(3, 3)); }, "Duplicate Object index");
        // The error comes before insertion, so the list keeps its two items in order.
        EXPECT_EQ(Tags(List), (std::vector<int>{1, 2}));
    }
}

TEST(SortedObjectList, NeighbourStepsOverEqualKeysOneObjectAtATime) {
    Items Made;
    TItemList List(dmAccept);
    List.OwnsObjects = false;
    for (int Tag : {1, 2, 3, 4})
        List.Add(Made.Make(Tag == 4 ? 9 : 5, Tag));
    std::vector<int> Walked;
    // The size cap ends the loop even if Neighbour kept returning items among equal keys.
    for (TObject* Item = List.Neighbour(nullptr, true); Item != nullptr && Walked.size() < 10;
         Item = List.Neighbour(Item, true))
        Walked.push_back(static_cast<TItem*>(Item)->Tag);
    // Tags 3, 2, 1 are the key-5 items in dmAccept order, then 4 with key 9: Neighbour steps from
    // the exact object, not from the first with an equal key.
    EXPECT_EQ(Walked, (std::vector<int>{3, 2, 1, 4}));
    TItem EqualButAbsent(5);
    ExpectError<EListError>([&] { List.Neighbour(&EqualButAbsent, true); },
                            "tObject TItem not in item list");
}

// A class that writes its key as four little-endian bytes.
void WriteItem(const TObject& Object, TStream& Stream) {
    const int32_t Key = static_cast<const TItem&>(Object).Key;
    // Lowest byte first, each shift taking the next eight bits of the key.
    const uint8_t Bytes[4] = {static_cast<uint8_t>(Key), static_cast<uint8_t>(Key >> 8),
                              static_cast<uint8_t>(Key >> 16), static_cast<uint8_t>(Key >> 24)};
    Stream.WriteBuffer(Bytes, 4);
}

void ReadItem(TObject& Object, TStream& Stream) {
    uint8_t Bytes[4];
    Stream.ReadBuffer(Bytes, 4);
    // Puts the four bytes back lowest first, the mirror of WriteItem.
    static_cast<TItem&>(Object).Key = Bytes[0] | Bytes[1] << 8 | Bytes[2] << 16 | Bytes[3] << 24;
}

class TLongNamedItem : public TItem {
public:
    // Seventy characters, more than the 63 the registry keeps of a name.
    std::string ClassName() const override { return std::string(70, 'L'); }
};

class Streaming : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterClass(
            {"TItem", [] { return static_cast<TObject*>(new TItem); }, ReadItem, WriteItem});
    }
    void TearDown() override { UnregisterAllClasses(); }
};

TEST_F(Streaming, SortedListRoundTripsThroughTheStreamLayout) {
    TItemList Source(dmAccept);
    for (int32_t Key : {0x0201, 7, 0x0201})
        Source.Add(new TItem(Key));
    TMemoryStream Stream;
    Source.WriteData(Stream);
    // Each object is stored as a length byte, its class name, and WriteItem's four key bytes.
    const std::string Item7 = std::string("\x05TItem\x07\x00\x00\x00", 10);
    const std::string Item201 = std::string("\x05TItem\x01\x02\x00\x00", 10);
    // A header comes first, led by the duplicate policy byte that later tests overwrite, then the
    // ownership byte and a four-byte item count; items follow in list order, 7 before the two
    // 0x0201.
    EXPECT_EQ(Stream.Data(),
              std::string("\x01\x01\x03\x00\x00\x00", 6) + Item7 + Item201 + Item201);

    Stream.SetPosition(0);
    TItemList Copy(dmError);
    Copy.ReadData(Stream);
    // ReadData takes the duplicate policy and ownership from the stream, overriding the dmError
    // the list was built with.
    EXPECT_EQ(Copy.Duplicates, dmAccept);
    EXPECT_TRUE(Copy.OwnsObjects);
    ASSERT_EQ(Copy.Count(), 3);
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(static_cast<TItem*>(Copy.Get(i))->Key, static_cast<TItem*>(Source.Get(i))->Key);
    // Reading consumes exactly the bytes that were written.
    EXPECT_EQ(Stream.Position(), Stream.Size());
}

TEST_F(Streaming, PlainListWritesOwnershipAndCountFirstAndAppendsOnRead) {
    TObjectList Source;
    Source.OwnsObjects = false;
    TItem A(3);
    Source.Add(&A);
    TMemoryStream Stream;
    Source.WriteData(Stream);
    EXPECT_EQ(Stream.Data(), std::string("\x00\x01\x00\x00\x00\x05TItem\x03\x00\x00\x00", 15));

    Stream.SetPosition(0);
    TObjectList Target; // owning: it frees what it read
    Target.Add(new TItem(1));
    // ReadData appends after the item already there instead of clearing the list.
    Target.ReadData(Stream);
    EXPECT_FALSE(Target.OwnsObjects); // taken from the stream
    // Set again so the list frees both items, the one added and the one read.
    Target.OwnsObjects = true;
    ASSERT_EQ(Target.Count(), 2);
    EXPECT_EQ(static_cast<TItem*>(Target.Get(1))->Key, 3);
}

TEST_F(Streaming, RefusedDuplicatesReadFromAStreamAreFreed) {
    const int Before = TItem::Live;
    {
        TItemList Source(dmAccept);
        for (int32_t Key : {4, 4, 4})
            Source.Add(new TItem(Key));
        TMemoryStream Stream;
        Source.WriteData(Stream);
        std::string Bytes = Stream.Data();
        // Overwriting the stored policy byte makes the reader apply dmIgnore to the three equal
        // keys.
        Bytes[0] = dmIgnore;
        TMemoryStream Ignoring(Bytes);
        TItemList Copy(dmAccept);
        Copy.ReadData(Ignoring);
        EXPECT_EQ(Copy.Count(), 1);
        // Before + 4 counts the three source items and the one kept copy; the two refused copies
        // were freed.
        EXPECT_EQ(TItem::Live, Before + 4);

        Bytes[0] = dmError;
        TMemoryStream Refusing(Bytes);
        TItemList Strict(dmAccept);
        ExpectError<EListError>([&] { Strict.ReadData(Refusing); }, "Duplicate Object index");
        EXPECT_EQ(Strict.Count(), 1); // what was read before the failure stays
    }
    EXPECT_EQ(TItem::Live, Before);
}

TEST_F(Streaming, UnregisteredOrMissingClassesRaiseClassNotFound) {
    TMemoryStream Out;
    {
        TObjectList List;
        List.OwnsObjects = false;
        List.Add(nullptr);
        // A null slot has no class to name, so it cannot be written.
        ExpectError<EClassNotFound>([&] { List.WriteData(Out); }, "Nil Source Class!");
    }
    {
        TObjectList List;
        List.OwnsObjects = false;
        TOther Other;
        List.Add(&Other);
        ExpectError<EClassNotFound>([&] { List.WriteData(Out); },
                                    "Source Class <TOther> not registered");
    }
    {
        TMemoryStream In(
            std::string("\x01\x02\x00\x00\x00\x05TItem\x09\x00\x00\x00\x06TOther", 22));
        TObjectList List;
        ExpectError<EClassNotFound>([&] { List.ReadData(In); }, "Class <TOther> not registered");
        ASSERT_EQ(List.Count(), 1); // the first item was read before the failure
        EXPECT_EQ(static_cast<TItem*>(List.Get(0))->Key, 9);
    }
}

TEST_F(Streaming, RegistryIgnoresCaseAndCutsNamesTo63Characters) {
    // A second registration under an equal name is ignored, so this reader never runs.
    RegisterClass({"TITEM", [] { return static_cast<TObject*>(new TOther); }, nullptr, nullptr});
    // The name is stored in lower case yet finds the TItem registration, whose reader sets Key
    // from the four bytes.
    TMemoryStream In(std::string("\x05titem\x2a\x00\x00\x00", 10));
    std::unique_ptr<TObject> Read(ReadObject(In));
    ASSERT_EQ(Read->ClassName(), "TItem");
    EXPECT_EQ(static_cast<TItem*>(Read.get())->Key, 42);

    // A 63-character name fits exactly, so WriteObject stores it whole with 63 in its length byte.
    RegisterClass({std::string(63, 'L'), [] { return static_cast<TObject*>(new TLongNamedItem); },
                   ReadItem, WriteItem});
    TLongNamedItem Long;
    Long.Key = 5;
    TMemoryStream Out;
    WriteObject(Out, &Long);
    EXPECT_EQ(Out.Data(), "\x3f" + std::string(63, 'L') + std::string("\x05\x00\x00\x00", 4));

    // A stored name longer than 63 characters is read whole and looked up by its first 63.
    TMemoryStream LongIn("\x46" + std::string(70, 'L') + std::string("\x06\x00\x00\x00", 4));
    std::unique_ptr<TObject> LongRead(ReadObject(LongIn));
    // Key 6 shows the read went to the long-named registration and consumed all 70 name bytes
    // before the key.
    EXPECT_EQ(static_cast<TItem*>(LongRead.get())->Key, 6);
}

} // namespace
