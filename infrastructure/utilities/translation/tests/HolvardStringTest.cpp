/*
 * Runs whole strings through the translation with a small table in place of a real translator, and
 * tests argument storage directly where the stream rules matter. The expected texts fix three
 * kinds of outcome: finished text, an error marker when a translation is missing, and an exception
 * when the string or the message cannot be parsed.
 */
#include "infrastructure/utilities/translation/HolvardString.h"
#include "kernel/testing/TranslatorDouble.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <stdexcept>

using namespace Brix::Common::Library::Translation;
using testing::ThrowsMessage;

namespace
{

// Fails by throwing, for a language other than en_US as well as for an unknown identifier, which
// is what makes the error markers appear in the results.
class CTableTranslator : public Brix::Testing::CTranslatorDouble
{
public:
    std::string Translate(std::uint64_t id, const std::string& language) override
    {
        if (language != "en_US")
            throw std::runtime_error("no such language");
        const auto found = texts.find(id);
        if (found == texts.end())
            throw std::out_of_range("no such text");
        return found->second;
    }
    std::string Format(std::uint64_t, const std::string&, const std::vector<FormatParameter>&) override
    {
        throw std::logic_error("not used");
    }

    // Text 5 has an unclosed variable. Text 6 mixes a lone "$" and plain braces, which are
    // ordinary text, with an empty name and the name "x$y{", which ends at the first "}".
    std::map<std::uint64_t, std::string> texts = {{1042, "Hello ${user}, your scan found ${count} items."},
                                                  {77, "Infected"},
                                                  {5, "Total: ${count"},
                                                  {6, "a $ {b} } ${} ${x$y{}"}};
};

std::string Translate(const std::string& text)
{
    return TranslateHolvardStyleString(std::make_shared<CTableTranslator>(), "en_US", text);
}

TEST(HolvardStringTest, TranslatesStrings)
{
    // A variable without an argument becomes empty, and an unused argument is ignored. With
    // "#user" given twice the second wins, and the "${user}" inside its text is not expanded.
    // "\#user" is stored as "#user" and so does not clash with "user". Markers show the identifier
    // in hex: 99 is 0x63.
    const struct
    {
        std::string input;
        std::string result;
    } cases[] = {
        {"holvard(1042;$$user$$=$$alice$$;$$count$$=$$3$$)", "Hello alice, your scan found 3 items."},
        {"holvard(1042;$$user$$=$$bob$$)", "Hello bob, your scan found  items."},
        {"holvard(77)", "Infected"},
        {"holvard(0077)", "Infected"},
        {"holvard(1042;$$#user$$=$$77$$)", "Hello Infected, your scan found  items."},
        {"holvard(1042;$$user$$=$$a\\$b\\\\c$$)", "Hello a$b\\c, your scan found  items."},
        {"holvard(1042;$$#user$$=$$77$$;$$#user$$=$$1042$$)",
         "Hello Hello ${user}, your scan found ${count} items., your scan found  items."},
        {"holvard(1042;$$\\#user$$=$$x$$;$$user$$=$$y$$)", "Hello y, your scan found  items."},
        {"holvard(1042;$$user$$=$$$$;$$unused$$=$$z$$)", "Hello , your scan found  items."},
        {"holvard(99)", "<translation-error-0x63>"},
        {"holvard(1042;$$#user$$=$$255$$)", "<translation-error-0xff>"},
        {"holvard(6)", "a $ {b} }  "},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(Translate(c.input), c.result);
    }
    // The identifier exists, so here it is the language that causes the marker; 77 is 0x4d.
    EXPECT_EQ(TranslateHolvardStyleString(std::make_shared<CTableTranslator>(), "de_DE", "holvard(77)"),
              "<translation-error-0x4d>");
}

TEST(HolvardStringTest, ParseErrorsNameWhereMatchingStopped)
{
    // Only the first case matches a complete string and has text left over, so only there is the
    // reported part shorter than the input. The others match nothing and report all of it,
    // including the number one above the 64-bit maximum.
    const struct
    {
        std::string input;
        std::string near;
    } cases[] = {
        {"holvard(1042)x", "x"},
        {"holvard(1042", "holvard(1042"},
        {"holvard(1042;)", "holvard(1042;)"},
        {"holvard()", "holvard()"},
        {"Holvard(1)", "Holvard(1)"},
        {"holvard (1)", "holvard (1)"},
        {"holvard(18446744073709551616)", "holvard(18446744073709551616)"},
        {"holvard(1;$$a\\x$$=$$b$$)", "holvard(1;$$a\\x$$=$$b$$)"},
        {"", ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.input);
        EXPECT_THAT([&] { Translate(c.input); },
                    ThrowsMessage<std::invalid_argument>("Failed to parse holvardStyleString: \"" + c.input +
                                                         "\". Error occured near: \"" + c.near + "\""));
    }
    // The largest 64-bit number still parses, so it gets as far as the translator and yields a
    // marker instead of an exception.
    EXPECT_EQ(Translate("holvard(18446744073709551615)"), "<translation-error-0xffffffffffffffff>");
}

TEST(HolvardStringTest, RepeatedArgumentsAndBrokenMessages)
{
    EXPECT_THAT([] { Translate("holvard(1042;$$user$$=$$a$$;$$user$$=$$b$$)"); },
                ThrowsMessage<std::invalid_argument>("Multiple arguments: user"));
    // The marked name is stored without its "#", which is why the plain name after it counts as a
    // repeat.
    EXPECT_THAT([] { Translate("holvard(1042;$$#user$$=$$77$$;$$user$$=$$b$$)"); },
                ThrowsMessage<std::invalid_argument>("Multiple arguments: user"));
    // Supplying the variable does not help, since the message is refused before anything is
    // replaced.
    EXPECT_THAT([] { Translate("holvard(5;$$count$$=$$1$$)"); },
                ThrowsMessage<std::runtime_error>(
                    "Failed parsing localize string: \"Total: ${count\" near:  \"Total: ${count\""));
}

TEST(HolvardStringTest, NumericArgumentsReadLikeAStream)
{
    // Twenty nines exceed int64_t and are clamped to 9223372036854775807, whereas -1 becomes the
    // largest unsigned value through the cast.
    const struct
    {
        std::string value;
        uint64_t number;
    } cases[] = {{"77", 77},
                 {"  12abc", 12},
                 {"", 0},
                 {"x", 0},
                 {"-1", 18446744073709551615ull},
                 {"99999999999999999999", 9223372036854775807ull}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.value);
        HolvardArguments arguments;
        // The first "#" marks the argument as numeric and is removed; the escaped one stays in the
        // key, giving "n#m".
        HolvardGrammarDeserializer::AddArgument(arguments, "#n\\#m", c.value);
        ASSERT_EQ(arguments.count("n#m"), 1u);
        EXPECT_FALSE(arguments["n#m"].isText);
        EXPECT_EQ(arguments["n#m"].number, c.number);
    }
    EXPECT_EQ(GetHolvardStringPrefix(), "holvard");
}

}  // namespace
