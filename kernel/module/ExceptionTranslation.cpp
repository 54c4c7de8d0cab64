/*
 * Turns an exception into the reply fields for an external caller: text identifier, localized
 * text, raw text and gRPC status. The inter-module path picks identifier and status by the
 * exception's class, then translates that one text. The validation path appends the message and
 * field path of its issues to a general text. Both fill in product and server name last and store
 * partial results as they go, so a translator exception is logged and the caller gets what was
 * stored by then. FormatFieldPath works on its own and needs no translator.
 */
#include "kernel/module/ExceptionTranslation.h"

#include <spdlog/spdlog.h>

#include <exception>

#include "kernel/interfaces/Translator.h"
#include "kernel/module/DatabaseException.h"
#include "kernel/module/InterModuleException.h"
#include "kernel/module/SecurityException.h"
#include "kernel/module/validation/ValidationException.h"
#include "kernel/module/validation/ValidationLocation.h"

namespace Brix::Common::Module
{

namespace
{

// The translation is fetched before the text is touched, so a throwing translator leaves it as it
// was. In "Start {productname} now" the placeholder is found at 6 and its 13 characters give way
// to the translated name.
void ReplaceFirst(std::string& text, const std::string& placeholder, Kernel::ITranslator& translator,
                  std::uint64_t replacementId, const std::string& language)
{
    const auto position = text.find(placeholder);
    if (position != std::string::npos)
    {
        text.replace(position, placeholder.size(), translator.Translate(replacementId, language));
    }
}

// Only the first occurrence of each placeholder is replaced; translations
// are asked only for placeholders that occur.
void ReplacePlaceholders(std::string& text, Kernel::ITranslator& translator, const std::string& language)
{
    // The server name is searched for second, so a placeholder for it inside the inserted product
    // name is filled in too.
    ReplaceFirst(text, "{productname}", translator, kProductNameTextId, language);
    ReplaceFirst(text, "{servername}", translator, kServerNameTextId, language);
}

// The identifier and status of the classes that have a text of their own;
// false for any other class. The first match wins, so subclasses of a
// localized exception keep their own identifier.
bool Classify(const CInterModuleException& exception, ExceptionTranslation& result)
{
    // The one class whose identifier comes from the object itself: an exception made with
    // identifier 42 gives 42 and INTERNAL (13).
    if (const auto* localized = dynamic_cast<const CLocalizedException*>(&exception))
    {
        result.localizedTextId = localized->GetLocalizedTextId();
        result.statusCode = GrpcStatusNumber(grpc::StatusCode::INTERNAL);
    }
    else if (dynamic_cast<const Security::CSecurityException*>(&exception))
    {
        result.localizedTextId = kSecurityExceptionTextId;
        result.statusCode = GrpcStatusNumber(grpc::StatusCode::PERMISSION_DENIED);
    }
    else if (dynamic_cast<const Database::CVersionConflictException*>(&exception))
    {
        // Neither database class derives from the other, so these two tests may stand in either
        // order.
        result.localizedTextId = kVersionConflictTextId;
        result.statusCode = GrpcStatusNumber(grpc::StatusCode::INTERNAL);
    }
    else if (dynamic_cast<const Database::CDatabaseException*>(&exception))
    {
        result.localizedTextId = kDatabaseExceptionTextId;
        result.statusCode = GrpcStatusNumber(grpc::StatusCode::INTERNAL);
    }
    else if (dynamic_cast<const Security::CAuthenticationException*>(&exception))
    {
        result.localizedTextId = kAuthenticationExceptionTextId;
        result.statusCode = GrpcStatusNumber(grpc::StatusCode::UNAUTHENTICATED);
    }
    else
    {
        // The result is untouched here and keeps identifier 0 and status INTERNAL.
        return false;
    }
    return true;
}

}  // namespace

ExceptionTranslation TranslateInterModuleException(spdlog::logger& logger,
                                                   const CInterModuleException& exception,
                                                   Kernel::ITranslator& translator,
                                                   const std::string& language)
{
    ExceptionTranslation result;
    result.untranslatedText = exception.what();
    if (!Classify(exception, result))
    {
        logger.error("Untranslatable CInterModuleException: {}", exception.what());
        return result;
    }
    try
    {
        auto text = translator.Translate(result.localizedTextId, language);
        // Stored before the placeholders are filled in: if a name cannot be translated, the caller
        // still gets this text with its placeholders. If the text itself fails, localizedText
        // stays empty but identifier and status are already set.
        result.localizedText = text;
        ReplacePlaceholders(text, translator, language);
        result.localizedText = std::move(text);
    }
    catch (const std::exception& e)
    {
        logger.error("Unable to translate InterModuleException [{}] {}", result.localizedTextId, e.what());
    }
    return result;
}

ExceptionTranslation TranslateValidationException(
    spdlog::logger& logger, const DataDefinition::Validation::CValidationException& exception,
    Kernel::ITranslator& translator, const std::string& language)
{
    using DataDefinition::Validation::kNoLocalizedText;

    ExceptionTranslation result;
    try
    {
        result.localizedText = translator.Translate(kValidationErrorTextId, language);
        result.untranslatedText = "Validation error.";
        result.statusCode = GrpcStatusNumber(grpc::StatusCode::INVALID_ARGUMENT);

        const auto& issues = exception.GetIssues();
        const auto& fieldPaths = exception.GetFieldPaths();
        bool first = true;
        for (std::size_t i = 0; i < issues.size(); ++i)
        {
            const auto& issue = issues[i];
            // An issue without a message is not shown; the translator is not
            // asked for it, so it cannot stop the issues after it.
            if (issue.localizedTextId == kNoLocalizedText)
            {
                continue;
            }
            const std::vector<Kernel::ITranslator::FormatParameter> parameters(issue.parameters.begin(),
                                                                               issue.parameters.end());
            const auto message = translator.Format(issue.localizedTextId, language, parameters);
            // Skipped before anything is appended, so an empty message leaves no stray separator
            // or path.
            if (message.empty())
            {
                continue;
            }
            // The reply carries the identifier of the first issue shown, not that of the general
            // text; it stays 0 when no issue is shown.
            if (result.localizedTextId == 0)
            {
                result.localizedTextId = issue.localizedTextId;
            }
            // The choice follows the issues shown, not the index. With issue 0 skipped and issues
            // 1 and 2 shown, the text is: general text, begin text, message 1, separator, message
            // 2, each message followed by its path if it has one.
            result.localizedText += translator.Translate(
                first ? kValidationIssuesBeginTextId : kValidationIssueSeparatorTextId, language);
            first = false;
            result.localizedText += message;
            // Paths are matched to issues by index, and the list may be shorter than the issues.
            if (i < fieldPaths.size() && !fieldPaths[i].empty())
            {
                result.localizedText += translator.Translate(kFieldPathBeginTextId, language);
                result.localizedText += fieldPaths[i];
                result.localizedText += translator.Translate(kFieldPathEndTextId, language);
            }
        }
        // The copy keeps the complete text in the result if a name fails to translate. The search
        // covers the whole reply, so each placeholder is filled in once, not once per issue.
        auto text = result.localizedText;
        ReplacePlaceholders(text, translator, language);
        result.localizedText = std::move(text);
    }
    catch (const std::exception& e)
    {
        logger.error("Unable to translate ValidationException {}", e.what());
    }
    return result;
}

std::string FormatFieldPath(const DataDefinition::Validation::CValidationLocation& location)
{
    const auto& names = location.GetFieldNames();
    const auto& positions = location.GetPositions();
    const bool withPositions = positions.size() == names.size();
    std::string path;
    // Names are stored innermost first, so the loop runs backwards; testing before the decrement
    // keeps the unsigned index valid and skips an empty list. Names a, b, c with positions 0, 2, 0
    // give "c.b[2].a", as position 0 prints no brackets.
    for (std::size_t i = names.size(); i-- > 0;)
    {
        if (i + 1 < names.size())
        {
            path += '.';
        }
        path += names[i];
        if (withPositions && positions[i] > 0)
        {
            path += '[' + std::to_string(positions[i]) + ']';
        }
    }
    return path;
}

}  // namespace Brix::Common::Module
