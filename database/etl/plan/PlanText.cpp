#include "database/etl/plan/PlanText.h"

#include <memory>
#include <stdexcept>

#include <json/reader.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

Json::Value ParsePlanText(const std::string& text)
{
    Json::Value value;
    std::string errors;
    if (!TryParsePlanText(text, value, errors))
        throw std::runtime_error("ParsePlanText(): " + errors);
    return value;
}

bool TryParsePlanText(const std::string& text, Json::Value& value, std::string& errors)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    return reader->parse(text.data(), text.data() + text.size(), &value, &errors);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
