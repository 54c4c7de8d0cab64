#pragma once

// Pieces of the protocol-buffer wire format, for writing the bytes of a
// message straight from the values it would hold instead of building the
// message first. Written in ascending field number, each repeated value as a
// field of its own (the unpacked proto2 form), they are the bytes of the
// generated serialiser.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace Brix::Common::Logs::ProtobufWire
{

enum class WireType : std::uint32_t
{
    Varint = 0,
    Fixed64 = 1,
    Length = 2,
};

constexpr std::uint64_t Tag(std::uint32_t field, WireType type)
{
    return (std::uint64_t{field} << 3) | static_cast<std::uint32_t>(type);
}

constexpr std::size_t VarintSize(std::uint64_t value)
{
    std::size_t size = 1;
    for (; value >= 0x80; value >>= 7)
        ++size;
    return size;
}

/// Signed numbers of every width travel as their 64-bit two's complement,
/// so a negative int32 takes ten bytes as it does in the generated code.
constexpr std::uint64_t SignedVarint(std::int64_t value)
{
    return static_cast<std::uint64_t>(value);
}

/// The size of a varint field holding `value`.
constexpr std::size_t VarintFieldSize(std::uint32_t field, std::uint64_t value)
{
    return VarintSize(Tag(field, WireType::Varint)) + VarintSize(value);
}

/// The size of a length-delimited field of `length` bytes.
constexpr std::size_t LengthFieldSize(std::uint32_t field, std::size_t length)
{
    return VarintSize(Tag(field, WireType::Length)) + VarintSize(length) + length;
}

constexpr std::size_t Fixed64FieldSize(std::uint32_t field)
{
    return VarintSize(Tag(field, WireType::Fixed64)) + 8;
}

inline void AppendVarint(std::string& out, std::uint64_t value)
{
    char bytes[10];
    std::size_t size = 0;
    for (; value >= 0x80; value >>= 7)
        bytes[size++] = static_cast<char>(value | 0x80);
    bytes[size++] = static_cast<char>(value);
    out.append(bytes, size);
}

inline void AppendVarintField(std::string& out, std::uint32_t field, std::uint64_t value)
{
    AppendVarint(out, Tag(field, WireType::Varint));
    AppendVarint(out, value);
}

/// The tag and length of a length-delimited field; its `length` bytes follow.
inline void AppendLengthHeader(std::string& out, std::uint32_t field, std::size_t length)
{
    AppendVarint(out, Tag(field, WireType::Length));
    AppendVarint(out, length);
}

inline void AppendBytesField(std::string& out, std::uint32_t field, std::string_view bytes)
{
    AppendLengthHeader(out, field, bytes.size());
    out.append(bytes.data(), bytes.size());
}

/// A double as its IEEE 754 bits, little-endian.
inline void AppendDoubleField(std::string& out, std::uint32_t field, double value)
{
    AppendVarint(out, Tag(field, WireType::Fixed64));
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    char bytes[8];
    for (std::size_t i = 0; i < sizeof(bytes); ++i)
        bytes[i] = static_cast<char>(bits >> (8 * i));
    out.append(bytes, sizeof(bytes));
}

}  // namespace Brix::Common::Logs::ProtobufWire
