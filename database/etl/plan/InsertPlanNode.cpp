/*
 * Parses a node that writes rows to a target and remembers the dimension key found below it. The
 * ParseColumnJson override puts the pairs in columnPairs and adds nothing to the base's column
 * map.
 */
#include "database/etl/plan/InsertPlanNode.h"

#include "database/etl/plan/ScanPlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

void CInsertPlanNode::ParseNodeJson(const Json::Value& definition)
{
    tname = definition.get("tname", "").asString();
    scalars = ParseScalars(*this, definition);
}

void CInsertPlanNode::ParseColumnJson(const Json::Value& columnsArray)
{
    for (const Json::Value& element : columnsArray)
    {
        // An object needs both keys here, whereas ParseSrcDstJson lets "dst_column" default to the
        // source.
        if (element.isObject())
            columnPairs.emplace_back(ToString(JsonRequired("src_column", element)),
                                     ToString(JsonRequired("dst_column", element)));
        else if (element.isString())
            columnPairs.emplace_back(element.asString(), element.asString());
        else
            throw std::runtime_error("CInsertPlanNode::ParseColumnJson: column name is not string or object");
    }
}

DimensionKey CInsertPlanNode::CollectDimensionKey()
{
    const DimensionKey key = CPlanNode::CollectDimensionKey();
    // Each call overwrites the kept fields, also when the children disagree and the base returns a
    // default key.
    dimensionKeyColumn = key.keyColumn;
    dimensionValueColumns = key.valueColumns;
    return key;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
