/*
 * Exercises the JSON writer both through single calls and through whole documents. Emit walks a
 * parsed tree and makes the calls in the order the writer expects, and Write returns the resulting
 * text. Results are compared as exact text or parsed again and compared with the source document.
 */
#include "infrastructure/json/StreamEx2T.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace
{
using Writer = varnjson::writerimpl::StreamEx2T<char, false>;

// Walks a document tree the way the repository client does: containers,
// member keys and value texts, with "null" written raw.
void Emit(Writer& writer, const nlohmann::json& value, const char* key)
{
    // Must come before any text of the value, since it writes the comma and the member key.
    writer.BeginValue(key);
    if (value.is_object())
    {
        writer.WriteRaw("{");
        writer.PushLevel(Writer::kObject);
        for (const auto& [name, member] : value.items())
            Emit(writer, member, name.c_str());
        // The level is popped before the closing bracket so that Indentation() is that of the
        // enclosing level: keys at depth two get two spaces, their closing bracket one.
        writer.PopLevel();
        if (writer.IsPretty())
        {
            writer.WriteRaw("\n");
            writer.WriteRaw(writer.Indentation().c_str());
        }
        writer.WriteRaw("}");
    }
    else if (value.is_array())
    {
        writer.WriteRaw("[");
        writer.PushLevel(Writer::kArray);
        for (const auto& element : value)
            Emit(writer, element, nullptr);
        writer.PopLevel();
        writer.WriteRaw("]");
    }
    else if (value.is_string())
    {
        const std::string& text = value.get_ref<const std::string&>();
        // The size is passed because a JSON string may contain zero bytes, which would otherwise
        // end the text early.
        writer.WriteString(text.data(), static_cast<long>(text.size()));
    }
    else if (value.is_null())
    {
        // Raw mode keeps the word null from being quoted like a string.
        writer.SetRawValue();
        writer.WriteString("null", -1);
    }
    else
        writer.WriteRaw(value.dump().c_str());
    writer.EndValue();
}

std::string Write(const nlohmann::json& document, bool pretty = false)
{
    Writer writer(pretty);
    Emit(writer, document, nullptr);
    return writer.str();
}

TEST(JsonWriter, EscapesQuotesBackslashesAndControlBytes)
{
    struct Case
    {
        std::string input;
        std::string written;
    };
    const Case cases[] = {
        {"a\"b\\c\n\x01", R"("a\"b\\c\n\u0001")"},
        {"\b\t\f\r", R"("\b\t\f\r")"},
        {std::string("x\0y", 3), R"("x\u0000y")"},
        {"\x1f\x7f", "\"\\u001f\x7f\""},
        {"caf\xc3\xa9 \xff\xfe", "\"caf\xc3\xa9 \xff\xfe\""},  // bytes above 0x7F copied without checks
        {"", R"("")"},
    };
    for (const Case& c : cases)
    {
        Writer writer;
        writer.WriteString(c.input.data(), static_cast<long>(c.input.size()));
        EXPECT_EQ(writer.str(), c.written);
        EXPECT_TRUE(writer.IsWritten());
    }
}

TEST(JsonWriter, LengthMinusOneStopsAtTheZero)
{
    Writer writer;
    // The literal continues after its embedded zero, so only "abc" may appear in the output.
    writer.WriteString("abc\0def", -1);
    EXPECT_EQ(writer.str(), R"("abc")");
}

TEST(JsonWriter, NestedDocumentReadsBackUnchanged)
{
    const auto document = nlohmann::json::parse(
        R"({"name":"pkg \"one\"","size":1234,"ratio":0.5,"tags":["a","b",[]],"meta":{"none":null,"ok":true},"empty":{}})");
    const std::string text = Write(document);
    EXPECT_EQ(text.find('\n'), std::string::npos) << text;
    // No string in the document contains this sequence, so a match could only come from a space
    // written after a key.
    EXPECT_EQ(text.find("\": "), std::string::npos) << "no space after a key: " << text;
    EXPECT_EQ(nlohmann::json::parse(text), document);
}

TEST(JsonWriter, PrettyPutsEveryKeyOnItsOwnLine)
{
    EXPECT_EQ(Write(nlohmann::json::parse(R"({"a":1,"b":"x"})"), true), "{\n \"a\":1,\n \"b\":\"x\"\n}");
    EXPECT_EQ(Write(nlohmann::json::parse(R"({"a":{"b":[1,2]}})"), true),
              "{\n \"a\":{\n  \"b\":[1,2]\n }\n}");
    // Only member keys start new lines, so arrays outside objects look the same with and without
    // the pretty flag.
    EXPECT_EQ(Write(nlohmann::json::parse(R"([1,[2,3],"x"])"), true), R"([1,[2,3],"x"])");
}

TEST(JsonWriter, KeysStayQuotedInRawMode)
{
    Writer writer;
    writer.WriteRaw("{");
    writer.PushLevel(Writer::kObject);
    // Set before BeginValue so that the key is written while raw mode is already on; the quote in
    // the key must still be escaped.
    writer.SetRawValue();
    writer.BeginValue("k\"ey");
    writer.WriteString("null", -1);
    writer.EndValue();
    writer.BeginValue("next");
    writer.WriteString("null", -1);  // raw mode ended with the previous value
    writer.EndValue();
    writer.PopLevel();
    writer.WriteRaw("}");
    EXPECT_EQ(writer.str(), R"({"k\"ey":null,"next":"null"})");
}

TEST(JsonWriter, TopLevelNullIsRaw)
{
    // With no container open, raw mode is kept in the writer's top-level state.
    EXPECT_EQ(Write(nullptr), "null");
    Writer writer;
    EXPECT_FALSE(writer.IsWritten());
}
}  // namespace
