#include "database/logmappers/CompactJson.h"

#include <json/writer.h>

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

std::string WriteCompactJson(const Json::Value& value)
{
    // The compact writer's bytes are the stored format; the builder writer
    // cannot yield its final line feed and number forms exactly.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::FastWriter writer;
#pragma GCC diagnostic pop
    return writer.write(value);
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
