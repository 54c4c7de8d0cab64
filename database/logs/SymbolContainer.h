/*
 * Declares a container of numbered symbols, each with a value of one of a fixed set of kinds, as
 * an abstract interface and one implementation. Short members wrap their argument in a variant and
 * pass it to the private Add and Set, while typed getters read through the private Get, which does
 * not convert between kinds. The expected order is to fill, lock and then share; the lock is a
 * plain flag without synchronisation, so it has to be set before other threads see the object. The
 * content can also leave and enter as serialized protocol text or as a compact binary form.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "DataDefinition/Common/multidatatype_proto.pb.h"
#include "DataDefinition/Common/utctime_protobuf.pb.h"
#include "DataDefinition/Common/uuid_protobuf.pb.h"
#include "DataDefinition/Logs/logsymbolcontainer_proto.pb.h"
#include "database/logs/SymbolValues.h"

namespace Brix::Common::Logs
{

/// Something that can be frozen: while locked every change fails.
class ILockable
{
public:
    virtual ~ILockable() = default;

    virtual void Lock() = 0;
    virtual void Unlock() = 0;
};

/// Something with a protocol-buffer form.
class ISerializable
{
public:
    virtual ~ISerializable() = default;

    /// Writes the protocol form; true when the written text is not empty.
    virtual bool Serialize(std::string& out) const = 0;
    /// Adds what the protocol form holds; false when it did not parse.
    virtual bool Deserialize(const std::string& in) = 0;
};

/// One log record: symbol numbers with one typed value each, in insertion
/// order. Filled on one thread, locked, then shared read only.
class ISymbolContainer : public ISerializable, public ILockable
{
public:
    using MultiDataType = DataDefinition::Common::MultiDataType;
    using UTCTime = DataDefinition::Common::UTCTime;
    using UuidMessage = DataDefinition::Common::Uuid;

    // Says that the symbol is present, not which kind it holds, so a typed getter can still throw
    // after a true result.
    virtual bool Contains(std::int32_t symbol) const = 0;
    // Accepts a symbol of any kind, unlike the typed getters, which in CSymbolContainer throw both
    // for an absent symbol and for one of another kind.
    virtual MultiDataType GetValue(std::int32_t symbol) const = 0;
    virtual bool GetBool(std::int32_t symbol) const = 0;
    // In CSymbolContainer this reference, like that of GetString, points into the stored value.
    // Copy the text if it must outlive the next change to the container.
    virtual const std::string& GetBlob(std::int32_t symbol) const = 0;
    virtual std::int64_t GetInt64(std::int32_t symbol) const = 0;
    virtual double GetDouble(std::int32_t symbol) const = 0;
    virtual const std::string& GetString(std::int32_t symbol) const = 0;
    virtual std::int64_t GetResourceId(std::int32_t symbol) const = 0;
    virtual std::int32_t GetInt32(std::int32_t symbol) const = 0;
    virtual UTCTime GetTime(std::int32_t symbol) const = 0;
    virtual std::int64_t GetTimePoint(std::int32_t symbol) const = 0;
    virtual UuidMessage GetUuid(std::int32_t symbol) const = 0;

    // The adding members expect a symbol that is not present yet, and return the container so that
    // calls can be chained.
    virtual ISymbolContainer& AddSymbol(std::int32_t symbol, const MultiDataType& value) = 0;
    virtual ISymbolContainer& AddBool(std::int32_t symbol, bool value) = 0;
    virtual ISymbolContainer& AddBlob(std::int32_t symbol, const std::string& value) = 0;
    virtual ISymbolContainer& AddInt64(std::int32_t symbol, std::int64_t value) = 0;
    virtual ISymbolContainer& AddDouble(std::int32_t symbol, double value) = 0;
    virtual ISymbolContainer& AddString(std::int32_t symbol, const std::string& value) = 0;
    virtual ISymbolContainer& AddResourceId(std::int32_t symbol, std::int64_t value) = 0;
    virtual ISymbolContainer& AddUInt32(std::int32_t symbol, std::uint32_t value) = 0;
    virtual ISymbolContainer& AddTime(std::int32_t symbol, const UTCTime& value) = 0;
    virtual ISymbolContainer& AddCurrentTime(std::int32_t symbol) = 0;
    virtual ISymbolContainer& AddUuid(std::int32_t symbol, const UuidMessage& value) = 0;
    virtual ISymbolContainer& AddUuid(std::int32_t symbol, const std::string& text) = 0;
    virtual ISymbolContainer& AddUuid(std::int32_t symbol, const UuidBytes& bytes) = 0;

    // Replaces the value whatever its kind was, whereas the typed setters below need the kind to
    // stay the same. Those also add the symbol if it is absent.
    virtual ISymbolContainer& SetSymbol(std::int32_t symbol, const MultiDataType& value) = 0;
    virtual ISymbolContainer& SetBool(std::int32_t symbol, bool value) = 0;
    virtual ISymbolContainer& SetInt64(std::int32_t symbol, std::int64_t value) = 0;
    virtual ISymbolContainer& SetString(std::int32_t symbol, const std::string& value) = 0;
    virtual ISymbolContainer& SetUuid(std::int32_t symbol, const std::string& text) = 0;
    virtual ISymbolContainer& SetUuid(std::int32_t symbol, const UuidBytes& bytes) = 0;
    virtual ISymbolContainer& SetResourceId(std::int32_t symbol, std::int64_t value) = 0;
    virtual ISymbolContainer& SetBlob(std::int32_t symbol, const std::string& value) = 0;
    virtual ISymbolContainer& SetTime(std::int32_t symbol, const UTCTime& value) = 0;
    /// Works also on a locked container.
    virtual void RemoveSymbol(std::int32_t symbol) = 0;

    // The length of the text that Serialize writes, worked out without writing it.
    virtual std::size_t GetProtobufSize() const = 0;
    virtual std::size_t GetSize() const = 0;
    // Positions run from 0 to GetSize() - 1 in insertion order. CSymbolContainer does not check
    // the range, and removing a symbol shifts the positions after it.
    virtual MultiDataType GetValueAt(std::size_t position) const = 0;
    virtual std::int32_t GetSymbolTypeAt(std::size_t position) const = 0;
    virtual bool IsEqual(const ISymbolContainer& other) const = 0;
    bool IsNotEqual(const ISymbolContainer& other) const { return !IsEqual(other); }
    // The copy shares nothing with the source and in CSymbolContainer starts unlocked, which gives
    // an editable version of a locked record.
    virtual std::shared_ptr<ISymbolContainer> Clone() const = 0;
    virtual std::shared_ptr<DataDefinition::Logs::LogSymbolContainer> ToProtobuf() const = 0;
    virtual std::size_t GetBinarySize() const = 0;
    // The result has exactly this length. Pass GetBinarySize() to get the complete form: a smaller
    // number cuts it off, a larger one leaves zero bytes at the end.
    virtual std::string ToBinary(std::size_t length) const = 0;
    // Adds to what is already held instead of replacing it, so a symbol found on both sides is
    // refused as a duplicate.
    virtual void FromBinary(const std::string& bytes) = 0;
    virtual void FromBinary(const char* bytes, std::size_t length) = 0;
    virtual bool IsLocked() const = 0;

    // These four are second names that forward to the virtual members. They are not virtual
    // themselves, so an implementation overrides just the originals.
    std::size_t GetSymbolCount() const { return GetSize(); }
    std::int32_t GetSymbolIdAt(std::size_t position) const { return GetSymbolTypeAt(position); }
    bool ContainsSymbol(std::int32_t symbol) const { return Contains(symbol); }
    MultiDataType GetSymbolValue(std::int32_t symbol) const { return GetValue(symbol); }
};

/// The symbol container. A symbol keeps the kind of its value; failures are
/// std::runtime_error raised before anything changes.
class CSymbolContainer : public ISymbolContainer
{
public:
    // Gives a plain int64_t a type of its own. Without it, resource ids and integers would be the
    // same alternative in Value, and GetInt64 could read a resource id.
    struct ResourceId
    {
        std::int64_t value;
        // Comparing two Values compares the alternatives they hold, so each struct stored in the
        // variant needs an equality operator.
        bool operator==(const ResourceId&) const = default;
    };
    // Wraps the number made by UtcTimeToTimePoint or CalendarToTimePoint. The container stores it
    // as it is and hands it to TimePointToUtcTime when a message is wanted.
    struct TimePoint
    {
        std::int64_t value;
        bool operator==(const TimePoint&) const = default;
    };
    // Keeps raw bytes apart from text: GetString refuses a blob, and FitStringsToColumns leaves it
    // at full length.
    struct BlobValue
    {
        std::string bytes;
        bool operator==(const BlobValue&) const = default;
    };
    /// One value; its index + 1 is the value's code in the binary form.
    using Value =
        std::variant<std::int64_t, double, std::string, ResourceId, UuidBytes, TimePoint, bool, BlobValue>;

    CSymbolContainer() = default;
    /// Adds every symbol of the protocol form, then cuts strings longer than
    /// their column's length (FitStringsToColumns).
    explicit CSymbolContainer(const DataDefinition::Logs::LogSymbolContainer& symbols);
    /// Copies are unlocked.
    CSymbolContainer(const CSymbolContainer& other) : m_symbols(other.m_symbols), m_values(other.m_values) {}
    CSymbolContainer& operator=(const CSymbolContainer& other);

    bool Serialize(std::string& out) const override;
    bool Deserialize(const std::string& in) override;
    void Lock() override;
    // Clears the flag and nothing more. It must not be called while other threads still read the
    // container, as changes become possible again.
    void Unlock() override { m_locked = false; }
    bool IsLocked() const override { return m_locked; }

    bool Contains(std::int32_t symbol) const override { return Find(symbol) != kAbsent; }
    MultiDataType GetValue(std::int32_t symbol) const override;
    bool GetBool(std::int32_t symbol) const override { return Get<bool>(symbol); }
    const std::string& GetBlob(std::int32_t symbol) const override { return Get<BlobValue>(symbol).bytes; }
    std::int64_t GetInt64(std::int32_t symbol) const override { return Get<std::int64_t>(symbol); }
    double GetDouble(std::int32_t symbol) const override { return Get<double>(symbol); }
    const std::string& GetString(std::int32_t symbol) const override { return Get<std::string>(symbol); }
    std::int64_t GetResourceId(std::int32_t symbol) const override { return Get<ResourceId>(symbol).value; }
    std::int32_t GetInt32(std::int32_t symbol) const override
    {
        // Integers are stored with 64 bits and this keeps the low 32, so 4294967295 added through
        // AddUInt32 comes back as -1. Use GetInt64 where the value may not fit.
        return static_cast<std::int32_t>(Get<std::int64_t>(symbol));
    }
    // Rebuilds the message from the stored number on each call; GetTimePoint is the cheaper way
    // when the number is enough.
    UTCTime GetTime(std::int32_t symbol) const override { return TimePointToUtcTime(GetTimePoint(symbol)); }
    std::int64_t GetTimePoint(std::int32_t symbol) const override { return Get<TimePoint>(symbol).value; }
    UuidMessage GetUuid(std::int32_t symbol) const override;

    CSymbolContainer& AddSymbol(std::int32_t symbol, const MultiDataType& value) override;
    // The conversion to Value picks the alternative from the argument's type, here bool. That is
    // why the members for wrapped kinds name their struct explicitly.
    CSymbolContainer& AddBool(std::int32_t symbol, bool value) override { return Add(symbol, value); }
    CSymbolContainer& AddBlob(std::int32_t symbol, const std::string& value) override
    {
        return Add(symbol, BlobValue{value});
    }
    CSymbolContainer& AddInt64(std::int32_t symbol, std::int64_t value) override
    {
        return Add(symbol, value);
    }
    CSymbolContainer& AddDouble(std::int32_t symbol, double value) override { return Add(symbol, value); }
    CSymbolContainer& AddString(std::int32_t symbol, const std::string& value) override
    {
        return Add(symbol, value);
    }
    CSymbolContainer& AddResourceId(std::int32_t symbol, std::int64_t value) override
    {
        return Add(symbol, ResourceId{value});
    }
    CSymbolContainer& AddUInt32(std::int32_t symbol, std::uint32_t value) override
    {
        // Widening keeps the number positive, so 3000000000 is stored as 3000000000. The symbol is
        // then an ordinary int64_t symbol and is changed with SetInt64.
        return Add(symbol, static_cast<std::int64_t>(value));
    }
    CSymbolContainer& AddTime(std::int32_t symbol, const UTCTime& value) override;
    CSymbolContainer& AddCurrentTime(std::int32_t symbol) override;
    CSymbolContainer& AddUuid(std::int32_t symbol, const UuidMessage& value) override;
    CSymbolContainer& AddUuid(std::int32_t symbol, const std::string& text) override
    {
        // Text and raw bytes end up as the same UuidBytes kind, so it does not matter to later
        // readers which overload was used.
        return Add(symbol, ParseUuidText(text));
    }
    CSymbolContainer& AddUuid(std::int32_t symbol, const UuidBytes& bytes) override
    {
        return Add(symbol, bytes);
    }

    CSymbolContainer& SetSymbol(std::int32_t symbol, const MultiDataType& value) override;
    CSymbolContainer& SetBool(std::int32_t symbol, bool value) override { return Set(symbol, value); }
    CSymbolContainer& SetInt64(std::int32_t symbol, std::int64_t value) override
    {
        return Set(symbol, value);
    }
    CSymbolContainer& SetString(std::int32_t symbol, const std::string& value) override
    {
        return Set(symbol, value);
    }
    CSymbolContainer& SetUuid(std::int32_t symbol, const std::string& text) override
    {
        // Parses before the container is touched, then follows the rules of Set like the overload
        // for bytes.
        return Set(symbol, ParseUuidText(text));
    }
    CSymbolContainer& SetUuid(std::int32_t symbol, const UuidBytes& bytes) override
    {
        return Set(symbol, bytes);
    }
    CSymbolContainer& SetResourceId(std::int32_t symbol, std::int64_t value) override
    {
        return Set(symbol, ResourceId{value});
    }
    CSymbolContainer& SetBlob(std::int32_t symbol, const std::string& value) override
    {
        return Set(symbol, BlobValue{value});
    }
    CSymbolContainer& SetTime(std::int32_t symbol, const UTCTime& value) override;
    void RemoveSymbol(std::int32_t symbol) override;

    std::size_t GetProtobufSize() const override;
    std::size_t GetSize() const override { return m_symbols.size(); }
    MultiDataType GetValueAt(std::size_t position) const override { return ToMdtType(m_values[position]); }
    std::int32_t GetSymbolTypeAt(std::size_t position) const override { return m_symbols[position]; }
    bool IsEqual(const ISymbolContainer& other) const override;
    std::shared_ptr<ISymbolContainer> Clone() const override
    {
        // Goes through the copy constructor, which leaves m_locked at its default of false.
        return std::make_shared<CSymbolContainer>(*this);
    }
    std::shared_ptr<DataDefinition::Logs::LogSymbolContainer> ToProtobuf() const override;
    std::size_t GetBinarySize() const override;
    std::string ToBinary(std::size_t length) const override;
    // Passes the size along, because binary data may contain zero bytes and cannot be treated as a
    // C string.
    void FromBinary(const std::string& bytes) override { FromBinary(bytes.data(), bytes.size()); }
    void FromBinary(const char* bytes, std::size_t length) override;

    bool operator==(const CSymbolContainer& other) const { return IsEqual(other); }

    /// A value in its protocol form: one element in the list of its kind.
    static MultiDataType ToMdtType(const Value& value);
    /// The text cut to the length of the column that the symbol number (or
    /// the alias) names in the log-type registry; unchanged when the number
    /// is unknown or its column has no length.
    static std::string FitStringToColumn(std::int32_t symbol, const std::string& text);
    /// The OTL length of that column, 0 when there is none.
    static std::uint64_t GetColumnLength(std::int32_t symbol);

private:
    // Marks a failed search. It is the largest std::size_t, which no position in m_symbols can
    // reach.
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);

    std::size_t Find(std::int32_t symbol) const;
    std::size_t FindOrThrow(std::int32_t symbol) const;
    // Defined in SymbolContainer.cpp, so it links just for the kinds instantiated there. A new
    // alternative in Value that is read through Get needs its own instantiation.
    template <class T>
    const T& Get(std::int32_t symbol) const;
    // The value is a by-value parameter so that temporaries made by the callers are moved into the
    // vector, not copied.
    CSymbolContainer& Add(std::int32_t symbol, Value value);
    CSymbolContainer& Set(std::int32_t symbol, Value value);
    void CheckUnlocked(std::int32_t symbol) const;
    // Called at the end of construction from a protocol message. Deserialize, FromBinary and the
    // adding members keep strings at the length they came with.
    void FitStringsToColumns();

    // Belongs to this object and not to its content, so it is neither copied nor compared nor
    // written to any form.
    bool m_locked = false;
    // Same length as m_values, and entry i here names entry i there; a change to one vector has to
    // be matched in the other. Numbers are unique but not sorted.
    std::vector<std::int32_t> m_symbols;
    // Growth and removal move the elements, so pointers and references into this vector do not
    // survive them.
    std::vector<Value> m_values;
};

using SymbolContainerPtr = std::shared_ptr<ISymbolContainer>;

}  // namespace Brix::Common::Logs
