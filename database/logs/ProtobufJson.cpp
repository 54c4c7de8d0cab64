/*
 * Writes a protobuf message as compact JSON-like text by walking it through reflection, so no code
 * per message type is needed. WriteMessage lists the set fields and writes the keys, WriteValue
 * writes one value, and the two call each other for nested messages, appending to one string
 * throughout. Text goes through EscapeJsonString and bytes fields through EncodeBase64 on the way
 * into their quotes.
 */
#include "database/logs/ProtobufJson.h"

#include <fmt/format.h>

#include <vector>

namespace Brix::Common::Logs
{

namespace
{

using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

void WriteMessage(std::string& out, const Message& message, bool keysByName);

void WriteValue(std::string& out, const Message& message, const Reflection& reflection,
                const FieldDescriptor& field, int index, bool keysByName)
{
    // Reflection has separate getters for repeated and single fields, and calling the wrong kind
    // is a fatal protobuf error. The index counts for repeated fields alone.
    const bool repeated = field.is_repeated();
    switch (field.cpp_type())
    {
        case FieldDescriptor::CPPTYPE_DOUBLE:
            // Sixteen significant digits: the sum 0.1 + 0.2 comes out as 0.3. A float is printed
            // with the same precision below, so the float 0.1 comes out as 0.1000000014901161.
            out += fmt::format("{:.16}", repeated ? reflection.GetRepeatedDouble(message, &field, index)
                                                  : reflection.GetDouble(message, &field));
            break;
        case FieldDescriptor::CPPTYPE_FLOAT:
            out += fmt::format("{:.16}", repeated ? reflection.GetRepeatedFloat(message, &field, index)
                                                  : reflection.GetFloat(message, &field));
            break;
        case FieldDescriptor::CPPTYPE_INT32:
            out += std::to_string(repeated ? reflection.GetRepeatedInt32(message, &field, index)
                                           : reflection.GetInt32(message, &field));
            break;
        // Digits go out unquoted, unlike in protobuf's own JSON mapping, so a reader needs 64-bit
        // integers to keep values beyond 2^53 exact.
        case FieldDescriptor::CPPTYPE_INT64:
            out += std::to_string(repeated ? reflection.GetRepeatedInt64(message, &field, index)
                                           : reflection.GetInt64(message, &field));
            break;
        case FieldDescriptor::CPPTYPE_UINT32:
            out += std::to_string(repeated ? reflection.GetRepeatedUInt32(message, &field, index)
                                           : reflection.GetUInt32(message, &field));
            break;
        case FieldDescriptor::CPPTYPE_UINT64:
            out += std::to_string(repeated ? reflection.GetRepeatedUInt64(message, &field, index)
                                           : reflection.GetUInt64(message, &field));
            break;
        case FieldDescriptor::CPPTYPE_BOOL:
            out += (repeated ? reflection.GetRepeatedBool(message, &field, index)
                             : reflection.GetBool(message, &field))
                       ? "true"
                       : "false";
            break;
        case FieldDescriptor::CPPTYPE_ENUM:
            out += std::to_string(repeated ? reflection.GetRepeatedEnumValue(message, &field, index)
                                           : reflection.GetEnumValue(message, &field));
            break;
        case FieldDescriptor::CPPTYPE_STRING:
        {
            const std::string text = repeated ? reflection.GetRepeatedString(message, &field, index)
                                              : reflection.GetString(message, &field);
            out += '"';
            // String and bytes fields share one C++ type, so the declared type decides. A '/' in
            // Base64 stays bare, while in text it becomes "\/"; JSON readers take both as the same
            // character.
            out += field.type() == FieldDescriptor::TYPE_BYTES ? EncodeBase64(text) : EscapeJsonString(text);
            out += '"';
            break;
        }
        case FieldDescriptor::CPPTYPE_MESSAGE:
            WriteMessage(out,
                         repeated ? reflection.GetRepeatedMessage(message, &field, index)
                                  : reflection.GetMessage(message, &field),
                         keysByName);
            break;
    }
}

void WriteMessage(std::string& out, const Message& message, bool keysByName)
{
    const Reflection& reflection = *message.GetReflection();
    std::vector<const FieldDescriptor*> fields;
    // A repeated field without elements is not listed, so no "[]" is written, and a message with
    // nothing set becomes "{}".
    reflection.ListFields(message, &fields);
    out += '{';
    bool first = true;
    for (const FieldDescriptor* field : fields)
    {
        if (!first)
            out += ',';
        first = false;
        out += '"';
        // Protobuf field names consist of letters, digits and underscores, so the key needs no
        // escaping.
        out += keysByName ? field->name() : "_" + std::to_string(field->number());
        out += "\":";
        if (field->is_repeated())
        {
            out += '[';
            const int size = reflection.FieldSize(message, field);
            for (int i = 0; i < size; ++i)
            {
                if (i > 0)
                    out += ',';
                WriteValue(out, message, reflection, *field, i, keysByName);
            }
            out += ']';
        }
        else
        {
            WriteValue(out, message, reflection, *field, 0, keysByName);
        }
    }
    out += '}';
}

}  // namespace

std::string ProtobufMessageToJsonText(const Message& message, bool keysByName)
{
    std::string out;
    WriteMessage(out, message, keysByName);
    return out;
}

std::string EscapeJsonString(const std::string& text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
    {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and fall under the
        // test for control bytes; as unsigned it passes through.
        const auto byte = static_cast<unsigned char>(c);
        switch (byte)
        {
            case 0x08:
                out += "\\b";
                break;
            case 0x09:
                out += "\\t";
                break;
            case 0x0A:
                out += "\\n";
                break;
            case 0x0C:
                out += "\\f";
                break;
            case 0x0D:
                out += "\\r";
                break;
            case '"':
                out += "\\\"";
                break;
            case '/':
                out += "\\/";
                break;
            case '\\':
                out += "\\\\";
                break;
            default:
                if (byte < 0x20)
                {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0x0F];
                }
                else
                {
                    out += c;
                }
        }
    }
    return out;
}

std::string EncodeBase64(const std::string& bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three: 4 bytes give (4 + 2) / 3 * 4 = 8 characters, the exact
    // final size.
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3)
    {
        const std::size_t left = bytes.size() - i;
        // Packs up to three bytes into 24 bits, first byte highest; absent bytes stay zero. "Man"
        // becomes 0x4D616E, whose 6-bit parts 19, 22, 5 and 46 give "TWFu".
        std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (left > 1)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        if (left > 2)
            group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out += kAlphabet[(group >> 18) & 0x3F];
        out += kAlphabet[(group >> 12) & 0x3F];
        // Padding marks absent bytes: one leftover byte gives two characters and "==", two give
        // three and "=". "M" becomes "TQ==".
        out += left > 1 ? kAlphabet[(group >> 6) & 0x3F] : '=';
        out += left > 2 ? kAlphabet[group & 0x3F] : '=';
    }
    return out;
}

}  // namespace Brix::Common::Logs
