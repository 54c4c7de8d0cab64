#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "database/etl/plan/PlanNode.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

class CDistinctPlanNode;
class CICUPlanNode;
class CIPAddressPlanNode;
class CJoinPlanNode;
class CDiffPlanNode;
class CUnionPlanNode;
class CSurrogateKeyPlanNode;

/// Keys incoming rows (child 1) by a dimension table (child 0): it writes
/// and parses the definitions of nine internal nodes and wires them into a
/// fixed sub-plan under its two inputs when its roots are computed.
/// Outputs: 0 the keyed rows, 1 the new dimension rows, 2 all dimension rows.
class CDimensionPlanNode final : public CPlanNode
{
public:
    CDimensionPlanNode();

    /// Wires the sub-plan once and computes its roots and the node's own.
    void ComputeRoots() override;
    /// (skeyDst, dimColumns), also handed to the diff node and down to the
    /// scans of the sub-plan.
    DimensionKey CollectDimensionKey() override;

    std::shared_ptr<CDistinctPlanNode> distinctNode;
    std::shared_ptr<CICUPlanNode> icuNode;
    std::shared_ptr<CIPAddressPlanNode> ipNode;
    std::shared_ptr<CJoinPlanNode> newJoinNode;
    std::shared_ptr<CJoinPlanNode> oldJoinNode;
    std::shared_ptr<CDiffPlanNode> diffNode;
    std::shared_ptr<CUnionPlanNode> unionNode;
    std::shared_ptr<CUnionPlanNode> unionDimNode;
    std::shared_ptr<CSurrogateKeyPlanNode> surrogateKeyNode;

    /// (source, destination, flag) of each "icu" or "ipbits" pair.
    std::vector<std::tuple<std::string, std::string, bool>> translatedPairs;
    std::string skeySrc;
    std::string skeyDst;
    std::string lbitsColumn;
    std::string ltypeColumn;
    bool icuMode = true;
    bool ipMode = true;
    std::vector<std::string> lbitsOptColumns;
    std::vector<ColumnPair> icuPairs;
    std::vector<ColumnPair> rightColumnPairs;
    std::vector<ColumnPair> leftColumnPairs;
    std::vector<std::string> dimColumns;

protected:
    void ParseNodeJson(const Json::Value& definition) override;

private:
    void CheckLeftColumns();
    void ParseInternal(CPlanNode& node, const std::string& suffix, Json::Value definition);
    Json::Value JoinDefinition(const std::vector<std::string>& e) const;

    bool m_hasRightColumns = false;
    bool m_wired = false;
    /// The pairs of "right_columns" that name the "dim" entries, in "dim"
    /// order, and their sources sorted.
    std::vector<ColumnPair> m_dimPairs;
    std::vector<std::string> m_dimSources;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
