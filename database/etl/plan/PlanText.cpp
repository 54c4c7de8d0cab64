#include "database/etl/plan/PlanText.h"

#include <memory>
#include <stdexcept>

#include <json/reader.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

Json::Value ParsePlanText(const std::string& text)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
        throw std::runtime_error("ParsePlanText(): " + errors);
    return value;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
