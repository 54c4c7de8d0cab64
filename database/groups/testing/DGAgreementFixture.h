#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Brix::Testing
{

/// A dynamic-group template as agents receive it: uuid text, static-object
/// version, filter and time filter in protocol-buffer text form (a
/// CompositeFilter and a TimeFilter; an empty time filter is none) and the
/// static group the template belongs to.
struct DGAgreementTemplate
{
    std::string name;
    std::string uuid;
    std::int64_t version = 0;
    std::string filter;
    std::string timeFilter;
    std::string parentGroup;
};

/// A static group (no template) or a dynamic group with its template's name.
struct DGAgreementGroup
{
    std::string uuid;
    std::string name;
    std::string parent;
    std::string templateName;
};

/// One reported content row: the template (by name) at the version the agent
/// evaluated.
struct DGAgreementKey
{
    std::string templateName;
    std::int64_t version = 0;
};

/// One computer's report: its symbol values (symbol id to text) and the rows
/// it reported. The static group is set for the computers of a row, not for
/// pending reports.
struct DGAgreementReport
{
    std::int32_t computerId = 0;
    std::string group;
    std::map<std::int32_t, std::string> symbols;
    std::vector<DGAgreementKey> reported;
};

/// A template changed after the reports.
struct DGAgreementTemplateChange
{
    std::string templateName;
    std::int64_t version = 0;
    std::string filter;
};

/// The computers expected in a dynamic group (as an administrator sees it) or
/// matching a plain key list.
struct DGAgreementExpectation
{
    std::string group;
    std::optional<std::vector<DGAgreementKey>> keys;
    std::vector<std::int32_t> members;
};

struct DGAgreementRow
{
    std::string name;
    /// The evaluation time, as "YYYY-MM-DDThh:mm:ssZ" and local "YYYY-MM-DDThh:mm:ss".
    std::string utc;
    std::string local;
    /// Reports that were merged, then reports that arrived after the merge.
    std::vector<DGAgreementReport> computers;
    std::vector<DGAgreementReport> pending;
    std::vector<DGAgreementTemplateChange> templateChanges;
    /// The fixture's templates with this row's changes applied: what the
    /// server holds when the members are asked for.
    std::vector<DGAgreementTemplate> currentTemplates;
    std::vector<DGAgreementExpectation> expected;
};

struct DGAgreementFixture
{
    std::vector<DGAgreementTemplate> templates;
    std::vector<DGAgreementGroup> groups;
    std::vector<DGAgreementRow> rows;

    /// The template of that name; throws std::out_of_range when there is none.
    const DGAgreementTemplate& Template(const std::string& name) const;
};

/// Reads database/groups/testing/data/dynamic-group-agreement.json (or the
/// given file); throws std::runtime_error naming what is wrong in it.
DGAgreementFixture ReadDGAgreementFixture();
DGAgreementFixture ReadDGAgreementFixture(const std::string& path);

}  // namespace Brix::Testing
