#pragma once
// Names and messages that the repository manager, the installers module and
// remote deployment share when they look up update packages.

#include <cstdint>
#include <stdexcept>
#include <string>

namespace Brix::Common::Repository
{

enum class ErrorType : std::int32_t
{
};

/// A repository failure with its error type.
class RepositoryException : public std::runtime_error
{
public:
    RepositoryException(const std::string& text, ErrorType type) : std::runtime_error(text), m_type(type) {}

    ErrorType GetErrorType() const { return m_type; }

private:
    ErrorType m_type;
};

/// "BRIX Agent Update" for 1, "BRIX Server Update" for 3 and 7; throws
/// std::invalid_argument "Invalid product type (<n>)" for any other number.
std::string ProductTypeToString(std::int32_t productType);

/// The localised message of error types 0 to 2 (4294968657 plus the type);
/// throws for any other type.
std::uint64_t RepositoryErrorToMessageId(const RepositoryException& error);

}  // namespace Brix::Common::Repository
