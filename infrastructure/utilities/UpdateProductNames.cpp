/*
 * Translates product type numbers into update names and repository error types into message
 * numbers, and throws for numbers it does not know.
 */
#include "infrastructure/utilities/UpdateProductNames.h"

namespace Brix::Common::Repository
{

std::string ProductTypeToString(std::int32_t productType)
{
    switch (productType)
    {
        case 1:
            return "BRIX Agent Update";
        case 3:
        case 7:
            return "BRIX Server Update";
        default:
            throw std::invalid_argument("Invalid product type (" + std::to_string(productType) + ")");
    }
}

std::uint64_t RepositoryErrorToMessageId(const RepositoryException& error)
{
    // The range is tested before the unsigned addition, where a negative type would wrap. Type 2
    // gives 4294968659, which needs more than 32 bits.
    const auto type = static_cast<std::int32_t>(error.GetErrorType());
    if (type >= 0 && type <= 2)
        return 4294968657ull + static_cast<std::uint64_t>(type);
    throw std::runtime_error(std::string("Error processing repository exception: ") + error.what() +
                             " error type is: " + std::to_string(type));
}

}  // namespace Brix::Common::Repository
