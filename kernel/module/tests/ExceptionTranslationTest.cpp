/*
 * Checks how exceptions become a result made of text identifier, status code, localized text and
 * untranslated text. A fake translator supplies texts by identifier or throws, and a sink keeps
 * the log lines, so each test can compare the result with the errors reported. One group of tests
 * covers inter-module exceptions, where the class decides which identifier and status are used and
 * placeholders are filled in afterwards. Another covers validation exceptions, whose issues are
 * joined into one sentence; a failing lookup there keeps the part already built. The last test
 * checks the formatting of field paths on its own.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "kernel/interfaces/Translator.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/ExceptionTranslation.h"
#include "kernel/module/SchedulerException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/validation/ValidationException.h"
#include "kernel/module/validation/ValidationLocation.h"
#include "kernel/testing/TranslatorDouble.h"

namespace Brix::Testing
{
using namespace Brix::Common::Module;
namespace DataDefinition = Brix::Common::DataDefinition;
namespace Database = Brix::Common::Database;
namespace Kernel = Brix::Common::Kernel;
namespace Scheduler = Brix::Common::Scheduler;
namespace Security = Brix::Common::Security;

namespace
{

using DataDefinition::Validation::CValidationException;
using DataDefinition::Validation::CValidationLocation;
using DataDefinition::Validation::kNoLocalizedText;

// Keeps every line with its level.
class CLinesSink : public spdlog::sinks::base_sink<std::mutex>
{
public:
    struct Line
    {
        spdlog::level::level_enum level;
        std::string text;
    };
    std::vector<Line> lines;

protected:
    // base_sink calls this with its mutex held, so no further lock is needed. The payload is a
    // view that need not end in a null character and is valid during the call only, so it is
    // copied by pointer and size.
    void sink_it_(const spdlog::details::log_msg& msg) override
    {
        lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

// Texts by identifier; an identifier without a text, or one listed as
// failing, makes the translator throw. Format appends the parameters to the
// message's text, separated by "|", so tests see what was passed.
class CFakeTranslator : public Brix::Testing::CTranslatorDouble
{
public:
    std::map<std::uint64_t, std::string> texts;
    std::set<std::uint64_t> failing;
    // Identifiers in the order Format() was called, including calls whose lookup then failed.
    std::vector<std::uint64_t> formatted;
    std::string lastLanguage;

    std::string Translate(std::uint64_t id, const std::string& language) override
    {
        lastLanguage = language;
        return Lookup(id);
    }
    std::string Format(std::uint64_t id, const std::string& language,
                       const std::vector<FormatParameter>& parameters) override
    {
        // Language and identifier are noted before the lookup, so they are kept even if it throws.
        lastLanguage = language;
        formatted.push_back(id);
        auto text = Lookup(id);
        for (const auto& parameter : parameters)
        {
            // For a text "T" and the parameters "name" and "64" the result is "T|name|64". The
            // parameters are read as strings.
            text += "|" + std::get<std::string>(parameter);
        }
        return text;
    }

private:
    std::string Lookup(std::uint64_t id) const
    {
        const auto found = texts.find(id);
        // Being listed as failing wins over having a text, so a test can break one lookup without
        // removing its entry. The iterator is used only after the check against end().
        if (failing.count(id) != 0 || found == texts.end())
        {
            throw std::runtime_error("no text for " + std::to_string(id));
        }
        return found->second;
    }
};

class ExceptionTranslationTest : public ::testing::Test
{
protected:
    ExceptionTranslationTest() : sink(std::make_shared<CLinesSink>()), logger("Common", sink)
    {
        // Lets every level through to the sink, so a missing line means that nothing was logged,
        // not that it was filtered.
        logger.set_level(spdlog::level::trace);
        // Texts with leading or trailing blanks are fragments that are joined without extra
        // spacing. The product and server names are the values put in for {productname} and
        // {servername}.
        translator.texts = {
            {kProductNameTextId, "Telvane"},
            {kServerNameTextId, "Hub"},
            {kSecurityExceptionTextId, "Access denied."},
            {kVersionConflictTextId, "The object was changed meanwhile."},
            {kDatabaseExceptionTextId, "Database failure."},
            {kAuthenticationExceptionTextId, "Not authenticated."},
            {kValidationIssuesBeginTextId, " Problems: "},
            {kValidationErrorTextId, "Invalid request."},
            {kValidationIssueSeparatorTextId, "; "},
            {kFieldPathBeginTextId, " (at "},
            {kFieldPathEndTextId, ")"},
            {0x42, "Time lies in the past."},
            {0x43, "No certificate on {servername}."},
        };
    }

    // Looks at error level alone, so lines of other levels do not disturb the tests that expect no
    // error or exactly one.
    std::vector<std::string> ErrorLines() const
    {
        std::vector<std::string> errors;
        for (const auto& line : sink->lines)
        {
            if (line.level == spdlog::level::err)
            {
                errors.push_back(line.text);
            }
        }
        return errors;
    }

    std::shared_ptr<CLinesSink> sink;
    spdlog::logger logger;
    CFakeTranslator translator;
};

TEST_F(ExceptionTranslationTest, ClassesWithATextOfTheirOwnGetItsIdentifierStatusAndTranslation)
{
    // Carries 0x42, which does have a text, yet the general security text is expected: for this
    // class the exception's own identifier does not reach the result.
    const Security::CSecurityException securityWithOwnText("denied", 0x42);
    const struct
    {
        // A reference keeps the dynamic class, which a copy into the base would lose. Temporaries
        // bound to it in the braced list live as long as the array.
        const CInterModuleException& exception;
        std::uint64_t id;
        std::uint8_t status;
        std::string text;
    } cases[] = {
        {CLocalizedException("localized", 0x42), 0x42, 13, "Time lies in the past."},
        {Scheduler::CTimeInPastException("past", 0x42), 0x42, 13, "Time lies in the past."},
        {Security::CCertificateNotFoundException("no certificate", 0x43), 0x43, 13, "No certificate on Hub."},
        {Security::CSecurityException("denied"), kSecurityExceptionTextId, 7, "Access denied."},
        {securityWithOwnText, kSecurityExceptionTextId, 7, "Access denied."},
        {Database::CVersionConflictException("conflict"), kVersionConflictTextId, 13,
         "The object was changed meanwhile."},
        {Database::CDatabaseException("db down"), kDatabaseExceptionTextId, 13, "Database failure."},
        {Security::CAuthenticationException("bad token"), kAuthenticationExceptionTextId, 16,
         "Not authenticated."},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.exception.what());
        const auto result = TranslateInterModuleException(logger, c.exception, translator, "de_DE");
        EXPECT_EQ(result.localizedTextId, c.id);
        EXPECT_EQ(result.statusCode, c.status);
        EXPECT_EQ(result.localizedText, c.text);
        EXPECT_EQ(result.untranslatedText, c.exception.what());
        // Each case must consult the translator with the requested language, not a default one.
        EXPECT_EQ(translator.lastLanguage, "de_DE");
    }
    EXPECT_THAT(ErrorLines(), ::testing::IsEmpty());
}

// These classes get identifier 0, status 13 and an empty localized text.
// CUserAuthenticationException is among them even though it carries 0x42, for which a text exists.
TEST_F(ExceptionTranslationTest, OtherClassesKeepOnlyTheirTextAndLogOneErrorLine)
{
    const struct
    {
        const CInterModuleException& exception;
    } cases[] = {
        {Brix::Security::Server::CUserBlockedException("User admin is blocked")},
        {Security::CUserAuthenticationException("Wrong password", 3, 0x42)},
        {CInterModuleExceptionDefault("Something broke")},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.exception.what());
        // The sink is shared by all cases; without clearing, the exact match below would also see
        // the lines of earlier cases.
        sink->lines.clear();
        const auto result = TranslateInterModuleException(logger, c.exception, translator, "en_US");
        EXPECT_EQ(result.localizedTextId, 0u);
        EXPECT_EQ(result.statusCode, 13);
        EXPECT_EQ(result.localizedText, "");
        EXPECT_EQ(result.untranslatedText, c.exception.what());
        EXPECT_THAT(ErrorLines(),
                    ::testing::ElementsAre(std::string("Untranslatable CInterModuleException: ") +
                                           c.exception.what()));
    }
}

TEST_F(ExceptionTranslationTest, AFailingTranslatorLeavesIdentifierAndStatusAndAnEmptyText)
{
    // The class is recognized before the lookup fails, so identifier and status 7 remain and only
    // the localized text is lost.
    translator.failing = {kSecurityExceptionTextId};

    const auto result =
        TranslateInterModuleException(logger, Security::CSecurityException("denied"), translator, "en_US");

    EXPECT_EQ(result.localizedTextId, kSecurityExceptionTextId);
    EXPECT_EQ(result.statusCode, 7);
    EXPECT_EQ(result.localizedText, "");
    EXPECT_EQ(result.untranslatedText, "denied");
    // Both numbers are kSecurityExceptionTextId in decimal: the brackets come from the
    // translation, the rest is the text of the translator's exception.
    EXPECT_THAT(ErrorLines(),
                ::testing::ElementsAre("Unable to translate InterModuleException [4294967456] no "
                                       "text for 4294967456"));
}

TEST_F(ExceptionTranslationTest, OnlyTheFirstOccurrenceOfEachPlaceholderIsReplaced)
{
    // Each placeholder occurs twice. The first of each becomes "Telvane" and "Hub"; the second
    // pair has to stay as written.
    translator.texts[0x44] = "{productname} on {servername}: restart {productname} on {servername}.";

    const auto result =
        TranslateInterModuleException(logger, CLocalizedException("x", 0x44), translator, "en_US");

    EXPECT_EQ(result.localizedText, "Telvane on Hub: restart {productname} on {servername}.");
}

TEST_F(ExceptionTranslationTest, AFailingPlaceholderLeavesTheTextAsTranslatedAndLogs)
{
    translator.texts[0x44] = "Restart {productname}.";
    // The message text itself is found and only the name to be inserted fails, so the result keeps
    // the raw "{productname}" instead of becoming empty.
    translator.failing = {kProductNameTextId};

    const auto result =
        TranslateInterModuleException(logger, CLocalizedException("x", 0x44), translator, "en_US");

    EXPECT_EQ(result.localizedTextId, 0x44u);
    EXPECT_EQ(result.localizedText, "Restart {productname}.");
    // The brackets name the exception's identifier, 0x44 or 68, while the second number is the
    // product name's identifier, whose lookup failed.
    EXPECT_THAT(ErrorLines(),
                ::testing::ElementsAre(
                    "Unable to translate InterModuleException [68] no text for 72339069014638595"));
}

TEST_F(ExceptionTranslationTest, AValidationIssueWithoutMessageGivesOnlyTheGeneralText)
{
    // An issue without an identifier contributes nothing: its parameter and path are dropped, the
    // " Problems: " part is left out and Format() is not called at all.
    const CValidationException exception(kNoLocalizedText, {"ignored"}, "a.b");

    const auto result = TranslateValidationException(logger, exception, translator, "en_US");

    EXPECT_EQ(result.localizedText, "Invalid request.");
    EXPECT_EQ(result.localizedTextId, 0u);
    EXPECT_EQ(result.statusCode, 3);
    EXPECT_EQ(result.untranslatedText, "Validation error.");
    EXPECT_THAT(translator.formatted, ::testing::IsEmpty());
    EXPECT_THAT(ErrorLines(), ::testing::IsEmpty());
}

TEST_F(ExceptionTranslationTest, ValidationIssuesAreListedWithTheirFieldPaths)
{
    translator.texts[0x50] = "Value {productname} too long";
    translator.texts[0x51] = "";
    translator.texts[0x52] = "Missing value";
    // The first issue has no message, so it is skipped together with its path and does not supply
    // the result's identifier.
    CValidationException exception(kNoLocalizedText, {}, "skipped.path");
    exception.AddIssue(0x50, {"name", "64"});
    // Applies to the issue added last, so the order of AddIssue() and AddFieldPath() calls
    // matters.
    exception.AddFieldPath("data.name[2]");
    exception.AddIssue(0x51);  // formats to nothing: left out
    exception.AddFieldPath("");
    exception.AddIssue(0x52);  // has no field path

    const auto result = TranslateValidationException(logger, exception, translator, "en_US");

    // Built from "Invalid request.", " Problems: ", the first text with its parameters, " (at
    // data.name[2])", "; " and "Missing value". Placeholders are filled in issue texts too, and
    // the empty 0x51 leaves no doubled separator behind.
    EXPECT_EQ(result.localizedText,
              "Invalid request. Problems: Value Telvane too long|name|64 (at data.name[2]); Missing value");
    // The first issue that has a message supplies the identifier of the whole result.
    EXPECT_EQ(result.localizedTextId, 0x50u);
    EXPECT_EQ(result.statusCode, 3);
    EXPECT_EQ(result.untranslatedText, "Validation error.");
    // 0x51 is listed because an issue is formatted before its empty text can be noticed and left
    // out.
    EXPECT_THAT(translator.formatted, ::testing::ElementsAre(0x50, 0x51, 0x52));
    EXPECT_THAT(ErrorLines(), ::testing::IsEmpty());
}

TEST_F(ExceptionTranslationTest, AFailureDuringValidationTranslationKeepsWhatWasBuilt)
{
    translator.texts[0x50] = "Value too long";
    CValidationException exception(0x50);
    // The first issue is complete when this one fails. The result keeps it without a trailing ";
    // ", together with identifier and status, and the log shows 0x99 as 153.
    exception.AddIssue(0x99);  // no text: the translator throws

    const auto result = TranslateValidationException(logger, exception, translator, "en_US");

    EXPECT_EQ(result.localizedText, "Invalid request. Problems: Value too long");
    EXPECT_EQ(result.localizedTextId, 0x50u);
    EXPECT_EQ(result.statusCode, 3);
    EXPECT_THAT(ErrorLines(),
                ::testing::ElementsAre("Unable to translate ValidationException no text for 153"));
}

TEST_F(ExceptionTranslationTest, WithoutTheGeneralTextTheValidationResultStaysEmpty)
{
    // The general text comes first, so when it fails nothing has been filled in: even the
    // untranslated text is empty and the status is 13 instead of 3.
    translator.failing = {kValidationErrorTextId};

    const auto result = TranslateValidationException(logger, CValidationException(0x42), translator, "en_US");

    EXPECT_EQ(result.localizedText, "");
    EXPECT_EQ(result.localizedTextId, 0u);
    EXPECT_EQ(result.untranslatedText, "");
    EXPECT_EQ(result.statusCode, 13);
    EXPECT_THAT(ErrorLines(), ::testing::SizeIs(1));
}

TEST(FormatFieldPathTest, NamesFromLastToFirstWithPositionsWhenEveryNameHasOne)
{
    const struct
    {
        std::vector<std::string> names;
        std::vector<std::int32_t> positions;
        std::string path;
    } cases[] = {
        {{"a", "b", "c"}, {0, 2, -1}, "c.b[2].a"},
        {{"a", "b", "c"}, {0, 2}, "c.b.a"},
        {{"a", "b"}, {1, 7}, "b[7].a[1]"},
        {{"a", "b"}, {}, "b.a"},
        {{"only"}, {3}, "only[3]"},
        {{}, {}, ""},
        {{}, {4}, ""},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FormatFieldPath(CValidationLocation(c.names, c.positions)), c.path);
    }
}

}  // namespace
}  // namespace Brix::Testing
