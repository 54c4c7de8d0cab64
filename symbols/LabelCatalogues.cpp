/*
 * Builds the label lists of the symbols module by pairing the ids of the fixed tables with
 * resource labels, which name a text by identifier until a localizer translates them.
 */
#include "symbols/LabelCatalogues.h"

#include "symbols/SymbolTables.h"

namespace Brix::Symbols::Server
{

Label MakeResourceLabel(std::uint64_t resourceId)
{
    Label label;
    label.set_type(Label::STR_RES_ID);
    // Table identifiers are unsigned and the message field is signed; code that compares the two
    // casts back to unsigned.
    label.set_res_id(static_cast<std::int64_t>(resourceId));
    return label;
}

void FillFieldOfInterestLabels(std::vector<Id64Label>& labels)
{
    labels.clear();
    for (const auto id : Tables::FieldOfInterestIds())
    {
        labels.emplace_back(static_cast<std::int64_t>(id), MakeResourceLabel(id));
    }
}

void FillDataIdToLabels(std::vector<Id32Label>& labels)
{
    labels.clear();
    for (const auto& row : Tables::DataIdLabels())
    {
        labels.emplace_back(row.dataId, MakeResourceLabel(row.label));
    }
}

void FillEnumValueLabels(std::vector<EnumValueLabelRow>& rows)
{
    rows.clear();
    for (const auto& entry : Tables::EnumValueLabels())
    {
        rows.push_back({MakeResourceLabel(entry.label), entry.type});
    }
}

}  // namespace Brix::Symbols::Server
