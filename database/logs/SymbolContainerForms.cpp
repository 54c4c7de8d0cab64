/*
 * Converts the container to and from a protocol message, serialized protocol text and a flat
 * little-endian binary layout. Writers visit the stored variant and readers go back through the
 * adding members, so the duplicate and lock checks apply to incoming data too. Serialized text is
 * written front to back with lengths ahead of content, which means the size functions and the
 * append functions must agree byte for byte. A new kind of value has to be handled in the visitors
 * and in FromBinary. The last part looks up column lengths in the log-type registry and cuts
 * strings to them.
 */
#include <cstring>
#include <stdexcept>

#include "database/logs/LogTypeRegistry.h"
#include "database/logs/ProtobufWire.h"
#include "database/logs/SymbolContainer.h"

namespace Brix::Common::Logs
{

namespace
{

// Merges several lambdas into one callable whose overloads std::visit can choose from. The using
// line is needed because call operators from different bases would otherwise hide or clash with
// each other.
template <class... Handlers>
struct Overloaded : Handlers...
{
    using Handlers::operator()...;
};
// Lets the lambda types, which have no names to spell out, be deduced from the initializers.
template <class... Handlers>
Overloaded(Handlers...) -> Overloaded<Handlers...>;

// Each value in the binary form is preceded by its kind as an int32_t.
constexpr std::size_t kCodeSize = 4;

// Bytes a value takes after its code: text and blobs have a 4-byte length in front, so "abc" takes
// 7. The generic branch stands for the 8-byte kinds. A new kind of another size needs its own
// branch here, as it would compile without one and be counted as 8. The results must match what
// ToBinary writes.
std::size_t PayloadSize(const CSymbolContainer::Value& value)
{
    return std::visit(
        Overloaded{[](const std::string& text) { return 4 + text.size(); },
                   [](const CSymbolContainer::BlobValue& blob) { return 4 + blob.bytes.size(); },
                   [](const UuidBytes&) { return std::size_t{16}; }, [](bool) { return std::size_t{1}; },
                   [](const auto&) { return std::size_t{8}; }},
        value);
}

// Writes into a string of a fixed length; writing stops at its end.
class CBinaryWriter
{
public:
    explicit CBinaryWriter(std::string& out) : m_out(out) {}

    void Bytes(const void* data, std::size_t size)
    {
        // Cannot wrap, because the position never passes the end. With 10 bytes in total and 8
        // written, a 4-byte number has room for 2: those are copied, and later writes copy
        // nothing.
        const std::size_t room = m_out.size() - m_position;
        const std::size_t count = size < room ? size : room;
        std::memcpy(m_out.data() + m_position, data, count);
        m_position += count;
    }
    template <class T>
    void Number(T value)
    {
        unsigned char bytes[sizeof(T)];
        // Shifting puts the lowest byte first whatever the byte order of the machine: the int32_t
        // 258 becomes 02 01 00 00. Negative numbers are sign-extended by the cast, and their low
        // bytes are the ones kept.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            bytes[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(value) >> (8 * i));
        Bytes(bytes, sizeof(T));
    }
    // The length goes first as an int32_t, which is what CBinaryReader::Sized expects.
    void Sized(const std::string& bytes)
    {
        Number(static_cast<std::int32_t>(bytes.size()));
        Bytes(bytes.data(), bytes.size());
    }

private:
    // Held by reference, so the string must outlive the writer and keep its length while writing
    // goes on.
    std::string& m_out;
    std::size_t m_position = 0;
};

// Reads little-endian numbers, checking each against the bytes that are left.
class CBinaryReader
{
public:
    // Does not copy the data; the buffer has to stay valid as long as the reader is used.
    CBinaryReader(const char* data, std::size_t size) : m_data(data), m_left(size) {}

    // Compares with the bytes left instead of adding to a position, so a very large size cannot
    // overflow the check.
    void Need(std::size_t size) const
    {
        if (size > m_left)
            throw std::runtime_error("Binary symbol data ends early");
    }
    template <class T>
    T Number()
    {
        Need(sizeof(T));
        std::uint64_t value = 0;
        // The step through unsigned char matters: a byte such as 0xFF in a signed char would be
        // extended to all ones and spoil the higher bytes.
        for (std::size_t i = 0; i < sizeof(T); ++i)
            value |= static_cast<std::uint64_t>(static_cast<unsigned char>(m_data[i])) << (8 * i);
        Skip(sizeof(T));
        T result;
        if constexpr (sizeof(T) == 8)
        {
            // Copies the bit pattern instead of converting the number, so the same path serves
            // int64_t and double.
            std::memcpy(&result, &value, sizeof(T));
        }
        else
        {
            // Narrowing first leaves just the bytes that were read; FF FF FF FF read as int32_t
            // becomes -1.
            const auto narrow = static_cast<std::uint32_t>(value);
            std::memcpy(&result, &narrow, sizeof(T));
        }
        return result;
    }
    std::string Sized()
    {
        const auto size = Number<std::int32_t>();
        // Tested before the cast to std::size_t, which would turn -1 into an enormous length.
        if (size < 0)
            throw std::length_error("Binary symbol value length is negative");
        return Text(static_cast<std::size_t>(size));
    }
    std::string Text(std::size_t size)
    {
        Need(size);
        std::string text(m_data, size);
        Skip(size);
        return text;
    }
    // Lets FromBinary judge whether the announced number of values can fit in the rest.
    std::size_t Left() const { return m_left; }

private:
    void Skip(std::size_t size)
    {
        m_data += size;
        m_left -= size;
    }

    const char* m_data;
    std::size_t m_left;
};

// Field numbers of the protocol form: LogSymbolContainer.symbols,
// LogSymbol.symbol_type and .symbol_data, Uuid.uuid, and the one field of
// MultiDataType that each kind of value fills.
constexpr std::uint32_t kSymbolsField = 1;
// These numbers must match the message definitions. They are part of the wire format, so a wrong
// one makes text that other readers of the message misread or skip.
constexpr std::uint32_t kSymbolTypeField = 1;
constexpr std::uint32_t kSymbolDataField = 2;
constexpr std::uint32_t kUuidTextField = 1;
constexpr std::uint32_t kBoolField = 1;
constexpr std::uint32_t kIntField = 2;
constexpr std::uint32_t kDoubleField = 3;
constexpr std::uint32_t kResourceIdField = 4;
constexpr std::uint32_t kStringField = 5;
constexpr std::uint32_t kTimeField = 6;
constexpr std::uint32_t kUuidField = 7;
constexpr std::uint32_t kBlobField = 8;

// The standard text form of a UUID: 32 hex digits and 4 hyphens. Sizes are computed from this
// constant and not from the text, so UuidToText has to return exactly this many characters.
constexpr std::size_t kUuidTextSize = 36;

// The size of the MultiDataType message that ToMdtType makes of `value`.
std::size_t MdtSize(const CSymbolContainer::Value& value)
{
    namespace Wire = ProtobufWire;
    return std::visit(
        Overloaded{[](std::int64_t v) { return Wire::VarintFieldSize(kIntField, Wire::SignedVarint(v)); },
                   [](double) { return Wire::Fixed64FieldSize(kDoubleField); },
                   [](const std::string& v) { return Wire::LengthFieldSize(kStringField, v.size()); },
                   [](const CSymbolContainer::ResourceId& v)
                   { return Wire::VarintFieldSize(kResourceIdField, Wire::SignedVarint(v.value)); },
                   [](const UuidBytes&) {
                       // Two nested fields, each with one byte of tag and one of length: the text
                       // field takes 2 + 36 = 38 bytes, the whole value 2 + 38 = 40.
                       return Wire::LengthFieldSize(kUuidField,
                                                    Wire::LengthFieldSize(kUuidTextField, kUuidTextSize));
                   },
                   [](const CSymbolContainer::TimePoint& v)
                   { return Wire::LengthFieldSize(kTimeField, TimePointToUtcTime(v.value).ByteSizeLong()); },
                   [](bool v) { return Wire::VarintFieldSize(kBoolField, v ? 1 : 0); },
                   [](const CSymbolContainer::BlobValue& v)
                   { return Wire::LengthFieldSize(kBlobField, v.bytes.size()); }},
        value);
}

// Appends the bytes of the MultiDataType message that ToMdtType makes of `value`.
void AppendMdt(std::string& out, const CSymbolContainer::Value& value)
{
    namespace Wire = ProtobufWire;
    // Each branch has to append exactly the number of bytes that MdtSize gives for the same value.
    // Serialize writes that number in front, and a difference would make the following bytes
    // unreadable.
    std::visit(
        Overloaded{[&](std::int64_t v) { Wire::AppendVarintField(out, kIntField, Wire::SignedVarint(v)); },
                   [&](double v) { Wire::AppendDoubleField(out, kDoubleField, v); },
                   [&](const std::string& v) { Wire::AppendBytesField(out, kStringField, v); },
                   [&](const CSymbolContainer::ResourceId& v)
                   { Wire::AppendVarintField(out, kResourceIdField, Wire::SignedVarint(v.value)); },
                   [&](const UuidBytes& v)
                   {
                       // The header announces the inner Uuid message, the next call writes its
                       // single text field.
                       Wire::AppendLengthHeader(out, kUuidField,
                                                Wire::LengthFieldSize(kUuidTextField, kUuidTextSize));
                       Wire::AppendBytesField(out, kUuidTextField, UuidToText(v));
                   },
                   [&](const CSymbolContainer::TimePoint& v)
                   {
                       const auto time = TimePointToUtcTime(v.value);
                       Wire::AppendLengthHeader(out, kTimeField, time.ByteSizeLong());
                       // Appends behind the header already in the string; a call that assigns
                       // would wipe out what was written so far.
                       time.AppendPartialToString(&out);
                   },
                   [&](bool v) { Wire::AppendVarintField(out, kBoolField, v ? 1 : 0); },
                   [&](const CSymbolContainer::BlobValue& v)
                   { Wire::AppendBytesField(out, kBlobField, v.bytes); }},
        value);
}

// The size of one LogSymbol message whose symbol_data is `mdtSize` bytes.
std::size_t LogSymbolSize(std::int32_t symbol, std::size_t mdtSize)
{
    // For symbol 5 with a 40-byte uuid value: 2 bytes for the number and 2 + 40 for the data, 44
    // together.
    return ProtobufWire::VarintFieldSize(kSymbolTypeField, ProtobufWire::SignedVarint(symbol)) +
           ProtobufWire::LengthFieldSize(kSymbolDataField, mdtSize);
}

}  // namespace

// Fills a single list with a single element, which is the shape AddSymbol reads back. A visitor
// branch and the matching test there must use the same list for a kind to survive the round trip.
CSymbolContainer::MultiDataType CSymbolContainer::ToMdtType(const Value& value)
{
    MultiDataType result;
    std::visit(
        Overloaded{[&](std::int64_t v) { result.add_val_int(v); },
                   [&](double v) { result.add_val_double(v); },
                   [&](const std::string& v) { result.add_val_string(v); },
                   [&](const ResourceId& v) { result.add_val_res_id(v.value); },
                   [&](const UuidBytes& v) { result.add_val_uuid()->set_uuid(UuidToText(v)); },
                   [&](const TimePoint& v) { *result.add_val_time_date() = TimePointToUtcTime(v.value); },
                   [&](bool v) { result.add_val_bool(v); },
                   [&](const BlobValue& v) { result.add_val_blob(v.bytes); }},
        value);
    return result;
}

// Entries without symbol_data are passed over, so the container may end up smaller than the
// message. A symbol that occurs twice throws and no container is made.
CSymbolContainer::CSymbolContainer(const DataDefinition::Logs::LogSymbolContainer& symbols)
{
    m_symbols.reserve(static_cast<std::size_t>(symbols.symbols_size()));
    m_values.reserve(static_cast<std::size_t>(symbols.symbols_size()));
    for (const auto& symbol : symbols.symbols())
    {
        if (symbol.has_symbol_data())
            AddSymbol(symbol.symbol_type(), symbol.symbol_data());
    }
    // Needs the filled vectors, so it comes last.
    FitStringsToColumns();
}

// Keeps insertion order, and the message is a separate copy that later changes to the container do
// not reach.
std::shared_ptr<DataDefinition::Logs::LogSymbolContainer> CSymbolContainer::ToProtobuf() const
{
    auto message = std::make_shared<DataDefinition::Logs::LogSymbolContainer>();
    message->mutable_symbols()->Reserve(static_cast<int>(m_symbols.size()));
    for (std::size_t i = 0; i < m_symbols.size(); ++i)
    {
        auto* symbol = message->add_symbols();
        symbol->set_symbol_type(m_symbols[i]);
        *symbol->mutable_symbol_data() = ToMdtType(m_values[i]);
    }
    return message;
}

// Written straight from the values: the same bytes as
// ToProtobuf()->SerializeAsString(), without making and freeing a message
// per symbol.
bool CSymbolContainer::Serialize(std::string& out) const
{
    // Earlier content of the string is dropped, also when there is nothing to write. An empty
    // container therefore gives an empty string and false.
    out.clear();
    for (std::size_t i = 0; i < m_symbols.size(); ++i)
    {
        // Computed once and used for both length headers, since each header must be written before
        // the content it measures. The 44-byte entry for symbol 5 with a uuid gets 2 more bytes
        // here, 46 in all.
        const std::size_t mdtSize = MdtSize(m_values[i]);
        ProtobufWire::AppendLengthHeader(out, kSymbolsField, LogSymbolSize(m_symbols[i], mdtSize));
        ProtobufWire::AppendVarintField(out, kSymbolTypeField, ProtobufWire::SignedVarint(m_symbols[i]));
        ProtobufWire::AppendLengthHeader(out, kSymbolDataField, mdtSize);
        AppendMdt(out, m_values[i]);
    }
    return !out.empty();
}

// Adds up the same sizes that Serialize writes as headers, so the two have to be changed together.
std::size_t CSymbolContainer::GetProtobufSize() const
{
    std::size_t size = 0;
    for (std::size_t i = 0; i < m_symbols.size(); ++i)
        size +=
            ProtobufWire::LengthFieldSize(kSymbolsField, LogSymbolSize(m_symbols[i], MdtSize(m_values[i])));
    return size;
}

bool CSymbolContainer::Deserialize(const std::string& in)
{
    // Tested here and not left to AddSymbol, because a message without symbols would never reach
    // that check.
    if (m_locked)
        throw std::runtime_error("Failed to deserialize symbols: container is locked");
    DataDefinition::Logs::LogSymbolContainer message;
    // The partial parse accepts missing required fields and IsInitialized then reports them. The
    // loop below runs in either case, so entries the message holds are added even when the result
    // is false.
    const bool parsed = message.ParsePartialFromString(in) && message.IsInitialized();
    for (const auto& symbol : message.symbols())
    {
        if (symbol.has_symbol_data())
            AddSymbol(symbol.symbol_type(), symbol.symbol_data());
    }
    return parsed;
}

// One count, one number per symbol, then a code and payload per value. A single int64_t symbol
// takes 4 + 4 + 4 + 8 = 20 bytes, a single bool 13.
std::size_t CSymbolContainer::GetBinarySize() const
{
    std::size_t size = 4 + 4 * m_symbols.size();
    for (const auto& value : m_values)
        size += kCodeSize + PayloadSize(value);
    return size;
}

// Layout: the count, all symbol numbers, then a code and payload for each value in the same order.
// The string is created at its final size and filled with zeros, so whatever the writer does not
// reach stays zero.
std::string CSymbolContainer::ToBinary(std::size_t length) const
{
    std::string out(length, '\0');
    CBinaryWriter writer(out);
    writer.Number(static_cast<std::int32_t>(m_symbols.size()));
    for (const auto symbol : m_symbols)
        writer.Number(symbol);
    for (const auto& value : m_values)
    {
        // The code follows the order of alternatives in Value: int64_t is 1, BlobValue is 8.
        // Reordering them would change the meaning of stored data, so a new kind belongs at the
        // end, with a new case in FromBinary.
        writer.Number(static_cast<std::int32_t>(value.index() + 1));
        std::visit(Overloaded{[&](std::int64_t v) { writer.Number(v); },
                              [&](double v)
                              {
                                  // Number casts to an integer, which would turn 1.5 into 1, so
                                  // the bits are moved into a uint64_t first.
                                  std::uint64_t bits;
                                  std::memcpy(&bits, &v, sizeof bits);
                                  writer.Number(bits);
                              },
                              [&](const std::string& v) { writer.Sized(v); },
                              [&](const ResourceId& v) { writer.Number(v.value); },
                              [&](const UuidBytes& v) { writer.Bytes(v.data(), v.size()); },
                              [&](const TimePoint& v) { writer.Number(v.value); },
                              [&](bool v) { writer.Number(static_cast<std::uint8_t>(v ? 1 : 0)); },
                              [&](const BlobValue& v) { writer.Sized(v.bytes); }},
                   value);
    }
    return out;
}

// Reads as many values as the count says and ignores bytes after them, so zero padding from
// ToBinary does no harm.
void CSymbolContainer::FromBinary(const char* bytes, std::size_t length)
{
    CBinaryReader reader(bytes, length);
    const auto count = reader.Number<std::int32_t>();
    if (count < 0)
        throw std::length_error("vector::reserve");
    const auto symbolCount = static_cast<std::size_t>(count);
    // Made before the vector is allocated, so an inflated count fails early: 1000 symbols need
    // 4000 bytes, and with 100 left this throws.
    reader.Need(4 * symbolCount);
    std::vector<std::int32_t> symbols(symbolCount);
    for (auto& symbol : symbols)
        symbol = reader.Number<std::int32_t>();
    // Every value takes at least its code and one byte; a count the bytes
    // cannot hold is refused before anything is reserved or added.
    if (symbolCount > reader.Left() / (kCodeSize + 1))
        throw std::runtime_error("Binary symbol data ends early");
    // Entries already held are counted in, because the new ones are appended to them.
    m_symbols.reserve(m_symbols.size() + symbolCount);
    m_values.reserve(m_values.size() + symbolCount);
    for (const auto symbol : symbols)
    {
        switch (reader.Number<std::int32_t>())
        {
            // The cases mirror the code written by ToBinary, and each must consume exactly the
            // payload of its kind, or the next code would be read from the wrong place.
            case 1:
                AddInt64(symbol, reader.Number<std::int64_t>());
                break;
            case 2:
                AddDouble(symbol, reader.Number<double>());
                break;
            case 3:
                AddString(symbol, reader.Sized());
                break;
            case 4:
                AddResourceId(symbol, reader.Number<std::int64_t>());
                break;
            case 5:
            {
                // The 16 bytes are stored raw and without a length. Text checks that they are
                // there before anything is copied.
                const std::string text = reader.Text(16);
                UuidBytes uuid;
                std::memcpy(uuid.data(), text.data(), uuid.size());
                AddUuid(symbol, uuid);
                break;
            }
            case 6:
                // Goes to Add directly, since AddTime takes a UTCTime message and the stored
                // number is already in its final form.
                Add(symbol, TimePoint{reader.Number<std::int64_t>()});
                break;
            case 7:
                // Just the byte 1 means true; any other value reads as false.
                AddBool(symbol, reader.Number<std::uint8_t>() == 1);
                break;
            case 8:
                AddBlob(symbol, reader.Sized());
                break;
            default:
                throw std::runtime_error("Unimplemented type handler");
        }
    }
}

namespace
{

// Gives 0 for "no limit" when the symbol is unknown; callers must treat 0 as such and not cut to
// nothing.
std::uint64_t ColumnLength(const CLogTypeRegistry& registry, std::int32_t symbol)
{
    if (!registry.Contains(symbol))
        return 0;
    const auto& log = registry.GetLogDescriptor(registry.MapNumber(symbol));
    // The symbol may be an alias in its log. If 7 is a key mapped to 3, the length comes from the
    // descriptor of 3; a number that is not a key is used directly.
    const auto& aliases = log->GetKeyedSymbolMap();
    const auto alias = aliases.find(symbol);
    return log->GetSymbolDescriptor(alias == aliases.end() ? symbol : alias->second)->GetOtlLength();
}

}  // namespace

std::uint64_t CSymbolContainer::GetColumnLength(std::int32_t symbol)
{
    return ColumnLength(GetLogTypeRegistry(), symbol);
}

std::string CSymbolContainer::FitStringToColumn(std::int32_t symbol, const std::string& text)
{
    const std::uint64_t length = GetColumnLength(symbol);
    // Sizes are in bytes, so text with multi-byte characters reaches the limit with fewer
    // characters. With a length of 10, a 10-byte text comes back whole and an 11-byte one is cut.
    if (length == 0 || text.size() <= length)
        return text;
    return TruncateUtf8(text, length);
}

// Shortens strings in place, so positions and kinds stay as they are. It does not look at the
// lock.
void CSymbolContainer::FitStringsToColumns()
{
    // Fetched at the first string and reused for the rest, so a container without strings does not
    // ask for the registry at all.
    const CLogTypeRegistry* registry = nullptr;
    for (std::size_t i = 0; i < m_values.size(); ++i)
    {
        if (auto* text = std::get_if<std::string>(&m_values[i]))
        {
            if (registry == nullptr)
                registry = &GetLogTypeRegistry();
            const std::uint64_t length = ColumnLength(*registry, m_symbols[i]);
            if (length != 0 && text->size() > length)
                *text = TruncateUtf8(*text, length);
        }
    }
}

}  // namespace Brix::Common::Logs
