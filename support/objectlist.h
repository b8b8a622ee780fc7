// Owning object lists: TObjectList, a growable array of object references that can free its
// items, and TSortedObjectList, which keeps its items ordered by Compare and finds them by
// binary search, with a policy for equal keys. Both can be written to and read from a stream
// through a registry of class names.
#pragma once

#include "platform/exception.h"
#include "platform/stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

// TObject is the base of everything a list can hold; ClassName names the class in streams and
// messages.
class TObject {
public:
    virtual ~TObject() = default;
    virtual std::string ClassName() const = 0;
};

// The largest capacity a list may have; growth in steps of 16 stops at 65,520 items.
inline constexpr int32_t MaxListSize = 65534;

class TObjectList : public TObject {
public:
    TObjectList();
    ~TObjectList() override;
    TObjectList(const TObjectList&) = delete;
    TObjectList& operator=(const TObjectList&) = delete;
    std::string ClassName() const override { return "TObjectList"; }

    bool OwnsObjects = true;

    int32_t Count() const { return FCount; }
    int32_t Capacity() const { return FCapacity; }
    TObject* Get(int32_t Index) const;
    TObject* operator[](int32_t Index) const { return Get(Index); }

    // Error raises EListError with the list-index text for the offending index or capacity.
    [[noreturn]] virtual void Error(int32_t Data) const;
    virtual void Grow();
    virtual void Put(int32_t Index, TObject* Item);
    virtual void FreeItem(TObject* Item);
    virtual int32_t Add(TObject* Item);
    virtual void Clear();
    virtual int32_t IndexOf(TObject* Item) const;
    virtual void Insert(int32_t Index, TObject* Item);
    virtual void ReadData(TStream& Stream);
    virtual void WriteData(TStream& Stream) const;
    virtual TObject* First() const;
    virtual TObject* Last() const;
    // Neighbour is the item after (Forward) or before Item, or nullptr past either end; with
    // no Item it is First or Last. Item must be in the list, as that very object.
    virtual TObject* Neighbour(TObject* Item, bool Forward) const;

    void SetCapacity(int32_t N);
    void SetCount(int32_t N);
    void FreeAll();

protected:
    TObject** FItems = nullptr;
    int32_t FCount = 0;
    int32_t FCapacity = 0;
};

enum TDuplicatesMode : uint8_t { dmIgnore = 0, dmAccept = 1, dmError = 2 };

class TSortedObjectList : public TObjectList {
public:
    explicit TSortedObjectList(TDuplicatesMode Duplicates);
    std::string ClassName() const override { return "TSortedObjectList"; }

    TDuplicatesMode Duplicates;

    void Put(int32_t Index, TObject* Item) override;
    int32_t Add(TObject* Item) override;
    int32_t IndexOf(TObject* Item) const override;
    void Insert(int32_t Index, TObject* Item) override;
    void ReadData(TStream& Stream) override;
    void WriteData(TStream& Stream) const override;

    virtual TObject* KeyOf(TObject* Item) const { return Item; }
    // Compare orders A, an item already in the list, against B, the key being placed or sought;
    // a negative result puts A before B.
    virtual int Compare(TObject* A, TObject* B) const = 0;
    virtual bool Find(TObject* Key, int32_t& Index) const;
};

// The class registry used by the list streaming: class name to factory, reader and writer.
struct tRegisterRec {
    std::string Name;
    TObject* (*Create)();
    void (*Read)(TObject& Object, TStream& Stream);
    void (*Write)(const TObject& Object, TStream& Stream);
};

// RegisterClass adds a class (equal names, compared ignoring case, are ignored). Nothing in the
// system registers one; the registry exists for callers that stream their own lists.
void RegisterClass(const tRegisterRec& Rec);
void UnregisterAllClasses();
// Class names in streams are at most this long; longer names are cut before the lookup.
inline constexpr size_t MaxStreamedClassName = 63;
// Writes the object's class name and its data; raises EClassNotFound for a missing object or
// an unregistered class.
void WriteObject(TStream& Stream, const TObject* Object);
// Reads a class name and a new object of that class, owned by the caller; raises
// EClassNotFound for an unknown name.
TObject* ReadObject(TStream& Stream);
