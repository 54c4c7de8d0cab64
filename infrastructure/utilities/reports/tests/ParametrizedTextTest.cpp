/*
 * Pins down how FormatParametrizedString splits a marked text into a message number and arguments,
 * and how it fails. The tests wrap a body in the marks and run it through Format, which supplies
 * fixed names and the fixture's cache. Expected strings show the message number followed by its
 * arguments, s for text and i for integers. GoogleTest builds a new fixture for each test, so
 * cache and translation counts start empty.
 */
#include "infrastructure/utilities/reports/ParametrizedText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <boost/lexical_cast.hpp>

#include "infrastructure/utilities/reports/tests/TableTranslator.h"

namespace Brix::Common::Reports
{
namespace
{

using testing::ThrowsMessage;

// Four-character opening mark and one-character closing mark.
std::string Wrap(const std::string& body)
{
    return "MMMM" + body + "Z";
}

class ParametrizedTextTest : public testing::Test
{
protected:
    std::string Format(const std::string& text)
    {
        return FormatParametrizedString(m_translator, "en_US", m_cache, "Product", "Server", text);
    }

    std::shared_ptr<Testing::CTableTranslator> m_translator =
        std::make_shared<Testing::CTableTranslator>(std::map<std::uint64_t, std::string>{
            {34, "{productname} on {servername}, {productname}"}, {35, "56"}});
    CLocalizedTextCache m_cache;
};

TEST_F(ParametrizedTextTest, PartsBecomeTheMessageAndItsArguments)
{
    // The type of an argument is judged after translation, so resource 35 arrives as the integer
    // 56, while 99999999999 does not fit 32 bits and stays text. In resource 34 only the first
    // product placeholder is replaced. A trailing semicolon means one empty argument; no semicolon
    // means none.
    const struct
    {
        std::string body;
        const char* expected;
    } cases[] = {{"12;abc;7", "12(s:abc,i:7)"},
                 {"12;#34", "12(s:Product on Server, {productname})"},
                 {"12;#35", "12(i:56)"},
                 {"12;a\\;b", "12(s:a;b)"},
                 {"12;\\#x\\\\", "12(s:#x\\)"},
                 {"12;99999999999", "12(s:99999999999)"},
                 {"12;-5;+6", "12(i:-5,i:6)"},
                 {"12;", "12(s:)"},
                 {"12", "12()"}};
    for (const auto& c : cases)
        EXPECT_EQ(Format(Wrap(c.body)), c.expected) << c.body;
}

TEST_F(ParametrizedTextTest, MalformedTextsFail)
{
    EXPECT_THAT([&] { Format("MMMM"); },
                ThrowsMessage<std::runtime_error>("Invalid parameterized string format"));
    EXPECT_THAT([&] { Format(Wrap("12;x\\")); },
                ThrowsMessage<std::runtime_error>("Parametrized string is incorrectly escaped"));
    // An empty body, a word as message number and a word after # all end in the same failed number
    // conversion.
    for (const auto* body : {"", "abc;1", "12;#x"})
        EXPECT_THAT([&] { Format(Wrap(body)); },
                    ThrowsMessage<boost::bad_lexical_cast>(
                        "bad lexical cast: source type value could not be interpreted as target"))
            << body;
    EXPECT_THROW(Format(Wrap("12;#99")), std::runtime_error) << "the translator's failure passes";
    // The failed lookup of resource 99 must not leave an entry behind.
    EXPECT_TRUE(m_cache.empty());
}

TEST_F(ParametrizedTextTest, EachResourceIsTranslatedOncePerRun)
{
    // Three references in two calls share m_cache, hence the single translation.
    Format(Wrap("12;#34"));
    Format(Wrap("13;#34;#34"));
    EXPECT_EQ(m_translator->translations[34], 1);
}

}  // namespace
}  // namespace Brix::Common::Reports
