/*
 * Reads the settings of a sort-key node: column pairs from "icu", the required "lbits" text and
 * some optional texts. The base class has already parsed "columns" by then, and a failed check
 * ends the parse with an exception.
 */
#include "database/etl/plan/ICUPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CICUPlanNode::ParseNodeJson(const Json::Value& definition)
{
    if (!definition.isMember("icu"))
        throw std::runtime_error("CICUPlanNode::parseFromJson() 01");
    ltype = ToString(JsonOptional("ltype", definition));
    const Json::Value& icu = definition["icu"];
    if (!icu.isArray())
        throw std::runtime_error("CICUPlanNode::parseFromJson() 02");
    for (const Json::Value& pair : icu)
    {
        if (!pair.isArray())
            throw std::runtime_error("CICUPlanNode::parseFromJson() 05");
        if (pair.size() != 2 || !pair[0].isString() || !pair[1].isString())
            throw std::runtime_error("CICUPlanNode::parseFromJson() 06");
        // The pair ["NAME", "NAME_KEY"] stores NAME_KEY under NAME; when a source occurs twice,
        // the last pair wins.
        translations[pair[0].asString()] = pair[1].asString();
        translationFlags[pair[0].asString()] = false;
    }
    if (!definition.isMember("lbits"))
        throw std::runtime_error("CICUPlanNode::parseFromJson() 03");
    if (!definition["lbits"].isString())
        throw std::runtime_error("CICUPlanNode::parseFromJson() 04");
    if (definition.isMember("translate_all"))
        translateAll = ToString(definition["translate_all"]);
    // An explicit null counts as absent, since parseArrayJson throws for anything but an array.
    if (definition.isMember("lbitsOpt") && !definition["lbitsOpt"].isNull())
        lbitsOptions = parseArrayJson(definition["lbitsOpt"]);
    lbits = definition["lbits"].asString();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
