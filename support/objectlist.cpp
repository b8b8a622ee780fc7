/*
 * Implements an array of object pointers that can free its items, a sorted variant that places
 * items by binary search under a duplicates policy, and object streaming through a class registry
 * keyed by name. Add and Insert grow storage through Grow and SetCapacity, which copies the
 * pointers into a fresh array. TSortedObjectList sends Add and Insert through Find, so any index a
 * caller passes is ignored, and it refuses Put. WriteData writes an ownership byte, then a
 * little-endian count, then each object as a length-prefixed class name followed by whatever the
 * registered writer emits. ReadData rebuilds the objects through the registered factories.
 */
#include "support/objectlist.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <memory>

// ---------------------------------------------------------------------------------------------
// TObjectList

TObjectList::TObjectList() = default;

// FreeAll deletes the items only when OwnsObjects holds and already releases the slot array, so
// the Clear that follows finds nothing left to do.
TObjectList::~TObjectList() {
    FreeAll();
    Clear();
}

void TObjectList::Error(int32_t Data) const {
    throw EListError(Format(SListIndexError, Data));
}

TObject* TObjectList::Get(int32_t Index) const {
    if (Index < 0 || Index >= FCount) Error(Index);
    return FItems[Index];
}

void TObjectList::Grow() {
    // Small steps while the list is small, then 16 slots at a time: 4, 8, 16, 32, 48, ...
    int32_t Delta = 4;
    if (FCapacity > 8)
        Delta = 16;
    else if (FCapacity > 4)
        Delta = 8;
    SetCapacity(FCapacity + Delta);
}

void TObjectList::Put(int32_t Index, TObject* Item) {
    if (Index < 0 || Index >= FCount) Error(Index);
    FItems[Index] = Item;
}

void TObjectList::FreeItem(TObject* Item) {
    if (OwnsObjects) delete Item;
}

// No bounds check is needed because Grow always leaves a free slot when the array is full; the
// result is the new item's index.
int32_t TObjectList::Add(TObject* Item) {
    if (FCount == FCapacity) Grow();
    FItems[FCount] = Item;
    return FCount++;
}

// Clear only drops the references, even when OwnsObjects is set; only FreeAll deletes the objects.
void TObjectList::Clear() {
    SetCount(0);
    SetCapacity(0);
}

int32_t TObjectList::IndexOf(TObject* Item) const {
    for (int32_t i = 0; i < FCount; ++i)
        if (FItems[i] == Item) return i;
    return -1;
}

// Index may equal FCount, which appends. copy_backward moves the tail from its end, so for [a,b,c]
// with Index 1 it moves c and then b, giving [a,x,b,c].
void TObjectList::Insert(int32_t Index, TObject* Item) {
    if (Index < 0 || Index > FCount) Error(Index);
    if (FCount == FCapacity) Grow();
    std::copy_backward(FItems + Index, FItems + FCount, FItems + FCount + 1);
    FItems[Index] = Item;
    ++FCount;
}

namespace {

// Integers in streams are little-endian whatever the host's byte order.
void WriteInt32(TStream& Stream, int32_t Value) {
    // For example 0x01020304 is written as the bytes 04 03 02 01.
    const uint32_t v = static_cast<uint32_t>(Value);
    const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Stream.WriteBuffer(bytes, 4);
}

int32_t ReadInt32(TStream& Stream) {
    uint8_t bytes[4];
    Stream.ReadBuffer(bytes, 4);
    // Going through uint32_t lets negative values come back unchanged.
    return static_cast<int32_t>(
        static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
        static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24);
}

void WriteByte(TStream& Stream, uint8_t Value) {
    Stream.WriteBuffer(&Value, 1);
}

uint8_t ReadByte(TStream& Stream) {
    uint8_t Value;
    Stream.ReadBuffer(&Value, 1);
    return Value;
}

} // namespace

// The objects read are appended after any items the list already holds; nothing is cleared first.
void TObjectList::ReadData(TStream& Stream) {
    OwnsObjects = ReadByte(Stream) != 0;
    const int32_t N = ReadInt32(Stream);
    // A count beyond the list's limit fails here, in SetCapacity, before any object is read.
    if (N > 0 && FCapacity - FCount < N) SetCapacity(FCount + N);
    // If Add raises, as a sorted list with dmError does for a duplicate key, the unique_ptr frees
    // the object while the exception leaves.
    for (int32_t i = 0; i < N; ++i) {
        std::unique_ptr<TObject> Item(ReadObject(Stream));
        const int32_t Before = FCount;
        Add(Item.get());
        // A sorted list that ignores duplicates may refuse the object; nobody else holds it,
        // so it is freed here rather than lost.
        if (FCount != Before) Item.release();
    }
}

void TObjectList::WriteData(TStream& Stream) const {
    WriteByte(Stream, OwnsObjects ? 1 : 0);
    WriteInt32(Stream, FCount);
    for (int32_t i = 0; i < FCount; ++i)
        WriteObject(Stream, FItems[i]);
}

TObject* TObjectList::First() const {
    return Get(0);
}

TObject* TObjectList::Last() const {
    return Get(FCount - 1);
}

TObject* TObjectList::Neighbour(TObject* Item, bool Forward) const {
    if (Item == nullptr) return Forward ? First() : Last();
    // A sorted list finds an equal item quickly, but among equal keys that may be another
    // object; the position must be that of Item itself, or walking a list with duplicates
    // would return to the same place forever.
    int32_t Index = IndexOf(Item);
    if (Index < 0 || FItems[Index] != Item) Index = TObjectList::IndexOf(Item);
    if (Index < 0)
        throw EListError(Format("tObject %s not in item list", Item->ClassName().c_str()));
    // Stepping past either end yields nullptr, not an error.
    Index += Forward ? 1 : -1;
    if (Index < 0 || Index >= FCount) return nullptr;
    return FItems[Index];
}

// N of 0 frees the array and leaves FItems null. Shrinking below FCount is refused, so no
// reference is ever dropped here.
void TObjectList::SetCapacity(int32_t N) {
    if (N == FCapacity) return;
    if (N < FCount || N > MaxListSize) Error(N);
    TObject** Slots = nullptr;
    if (N > 0) {
        Slots = new TObject*[static_cast<size_t>(N)];
        std::copy(FItems, FItems + FCount, Slots);
    }
    delete[] FItems;
    FItems = Slots;
    FCapacity = N;
}

// Growing fills the new slots with null. Shrinking forgets the items past N without freeing them.
void TObjectList::SetCount(int32_t N) {
    if (N < 0 || N > MaxListSize) Error(N);
    if (N > FCapacity) SetCapacity(N);
    if (N > FCount) std::fill(FItems + FCount, FItems + N, nullptr);
    FCount = N;
}

void TObjectList::FreeAll() {
    for (int32_t i = 0; i < FCount; ++i)
        FreeItem(FItems[i]);
    Clear();
}

// ---------------------------------------------------------------------------------------------
// TSortedObjectList

TSortedObjectList::TSortedObjectList(TDuplicatesMode Duplicates) : Duplicates(Duplicates) {}

void TSortedObjectList::Put(int32_t, TObject*) {
    throw EListError("Cannot <Put> an Object in a sorted list!");
}

// The result is 0 wherever the item went, and also when dmIgnore dropped it; callers that need the
// position use IndexOf.
int32_t TSortedObjectList::Add(TObject* Item) {
    Insert(0, Item);
    return 0;
}

int32_t TSortedObjectList::IndexOf(TObject* Item) const {
    int32_t Index;
    return Find(KeyOf(Item), Index) ? Index : -1;
}

// Find supplies the sorted position; for dmAccept that is before all equal keys.
void TSortedObjectList::Insert(int32_t, TObject* Item) {
    int32_t Index;
    if (Find(KeyOf(Item), Index)) {
        if (Duplicates == dmIgnore) return;
        if (Duplicates == dmError) throw EListError("Duplicate Object index");
    }
    TObjectList::Insert(Index, Item);
}

void TSortedObjectList::ReadData(TStream& Stream) {
    Duplicates = static_cast<TDuplicatesMode>(ReadByte(Stream));
    TObjectList::ReadData(Stream);
}

void TSortedObjectList::WriteData(TStream& Stream) const {
    WriteByte(Stream, Duplicates);
    TObjectList::WriteData(Stream);
}

bool TSortedObjectList::Find(TObject* Key, int32_t& Index) const {
    // With dmAccept the search goes on to the left of an equal item, so Index ends on the first
    // of the equal items and a new one is placed before them all.
    int32_t Low = 0;
    int32_t High = FCount - 1;
    bool Found = false;
    while (High >= Low) {
        // When nothing matches, Low ends at the insertion point. For keys [1,5] and key 3, Low
        // goes to 1 and High to 0, so Index is 1.
        const int32_t Mid = (Low + High) / 2;
        const int C = Compare(KeyOf(FItems[Mid]), Key);
        if (C < 0) {
            Low = Mid + 1;
        } else {
            High = Mid - 1;
            if (C == 0) {
                Found = true;
                // Otherwise setting Low to Mid ends the search on the equal item just met. For
                // keys [3,3,3] it stops at index 1, where dmAccept walks on to 0.
                if (Duplicates != dmAccept) Low = Mid;
            }
        }
    }
    Index = Low;
    return Found;
}

// ---------------------------------------------------------------------------------------------
// Class registry and object streaming

namespace {

// Names that differ only in case share one registry entry; because emplace does not replace, the
// first class registered under such a name keeps it.
struct CaseInsensitiveLess {
    bool operator()(const std::string& A, const std::string& B) const {
        return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(),
                                            [](char a, char b) {
                                                return std::tolower(static_cast<unsigned char>(a)) <
                                                       std::tolower(static_cast<unsigned char>(b));
                                            });
    }
};

// Created on first use and freed with its entries when the program ends.
std::map<std::string, tRegisterRec, CaseInsensitiveLess>& Registry() {
    static std::map<std::string, tRegisterRec, CaseInsensitiveLess> Classes;
    return Classes;
}

// Cutting to 63 characters keeps the length within its one-byte prefix, and writer and reader
// apply the same cut before they look a name up.
std::string StreamedName(std::string Name) {
    if (Name.size() > MaxStreamedClassName) Name.resize(MaxStreamedClassName);
    return Name;
}

const tRegisterRec* Lookup(const std::string& Name) {
    const auto It = Registry().find(Name);
    return It == Registry().end() ? nullptr : &It->second;
}

} // namespace

void RegisterClass(const tRegisterRec& Rec) {
    Registry().emplace(StreamedName(Rec.Name), Rec);
}

void UnregisterAllClasses() {
    Registry().clear();
}

void WriteObject(TStream& Stream, const TObject* Object) {
    if (Object == nullptr) throw EClassNotFound("Nil Source Class!");
    // The cut name is both what is written and what is looked up, so a long class name is streamed
    // in its cut form.
    const std::string Name = StreamedName(Object->ClassName());
    const tRegisterRec* Rec = Lookup(Name);
    if (Rec == nullptr)
        throw EClassNotFound(
            Format("Source Class <%s> not registered", Object->ClassName().c_str()));
    WriteByte(Stream, static_cast<uint8_t>(Name.size()));
    Stream.WriteBuffer(Name.data(), static_cast<int32_t>(Name.size()));
    Rec->Write(*Object, Stream);
}

TObject* ReadObject(TStream& Stream) {
    std::string Name(ReadByte(Stream), '\0');
    if (!Name.empty()) Stream.ReadBuffer(Name.data(), static_cast<int32_t>(Name.size()));
    Name = StreamedName(std::move(Name));
    const tRegisterRec* Rec = Lookup(Name);
    if (Rec == nullptr) throw EClassNotFound(Format("Class <%s> not registered", Name.c_str()));
    // The unique_ptr frees the new object if the registered reader raises partway.
    std::unique_ptr<TObject> Object(Rec->Create());
    Rec->Read(*Object, Stream);
    return Object.release();
}
