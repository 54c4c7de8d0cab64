#pragma once

#include <grpcpp/support/status_code_enum.h>

#include <cstdint>
#include <string>

namespace spdlog
{
class logger;
}

namespace Brix::Common::Kernel
{
class ITranslator;
}

namespace Brix::Common::DataDefinition::Validation
{
class CValidationException;
class CValidationLocation;
}  // namespace Brix::Common::DataDefinition::Validation

namespace Brix::Common::Module
{

class CInterModuleException;

/// The number of a gRPC status code, as a translation carries it.
constexpr std::uint8_t GrpcStatusNumber(grpc::StatusCode code)
{
    return static_cast<std::uint8_t>(code);
}

/// What the external interfaces reply for a failure: the translatable text's
/// identifier (0 when none), its text in the caller's language, the text of
/// the exception itself and a gRPC status code.
struct ExceptionTranslation
{
    std::uint64_t localizedTextId = 0;
    std::string localizedText;
    std::string untranslatedText;
    std::uint8_t statusCode = GrpcStatusNumber(grpc::StatusCode::INTERNAL);
};

// Identifiers of the texts the translations use.
inline constexpr std::uint64_t kProductNameTextId = 0x101000000000003;
inline constexpr std::uint64_t kServerNameTextId = 0x101000000000004;
inline constexpr std::uint64_t kSecurityExceptionTextId = 0x1000000a0;
inline constexpr std::uint64_t kVersionConflictTextId = 0x1000000a1;
inline constexpr std::uint64_t kDatabaseExceptionTextId = 0x1000000a2;
inline constexpr std::uint64_t kAuthenticationExceptionTextId = 0x1000000ad;
inline constexpr std::uint64_t kValidationIssuesBeginTextId = 0x1000000a5;
inline constexpr std::uint64_t kValidationErrorTextId = 0x1000000a6;
inline constexpr std::uint64_t kValidationIssueSeparatorTextId = 0x1000000a7;
inline constexpr std::uint64_t kFieldPathBeginTextId = 0x1000000a8;
inline constexpr std::uint64_t kFieldPathEndTextId = 0x1000000a9;

/// The reply for an inter-module exception in `language`. Never throws:
/// a class without a text of its own or a failing translator gives an error
/// line in `logger` and the result built so far.
ExceptionTranslation TranslateInterModuleException(spdlog::logger& logger,
                                                   const CInterModuleException& exception,
                                                   Kernel::ITranslator& translator,
                                                   const std::string& language);

/// The reply for a failed validation in `language`: the general validation
/// text followed by the message and field path of every issue that has a
/// message. Never throws, as TranslateInterModuleException.
ExceptionTranslation TranslateValidationException(
    spdlog::logger& logger, const DataDefinition::Validation::CValidationException& exception,
    Kernel::ITranslator& translator, const std::string& language);

/// The field path of a failed value, outermost field first ("c.b[2].a").
/// Positions are shown only when there is one for every name.
std::string FormatFieldPath(const DataDefinition::Validation::CValidationLocation& location);

}  // namespace Brix::Common::Module
