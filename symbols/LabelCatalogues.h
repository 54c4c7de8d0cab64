#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "DataDefinition/Common/label_proto.pb.h"

namespace Brix::Symbols::Server
{

using Label = Brix::Common::DataDefinition::Common::Label;
/// A 64-bit id (a field of interest) with its label, as the category labels
/// response holds it.
using Id64Label = std::pair<std::int64_t, Label>;
/// A 32-bit id (a data id, a SymbolDataType value or a log type) with its label.
using Id32Label = std::pair<std::int32_t, Label>;

/// One row of the enum value label catalogue: the label of one value and the
/// SymbolDataType of its enumerated type.
struct EnumValueLabelRow
{
    Label label;
    std::int32_t type = 0;
};

/// A label naming the text `resourceId`: type STR_RES_ID, no literal.
Label MakeResourceLabel(std::uint64_t resourceId);

// The catalogue builders below replace whatever the list holds with their
// fixed rows, in table order; each row owns its label. Only exhausted memory
// throws, leaving the rows appended before.

/// The 147 field-of-interest rows; each id is also its label's identifier.
void FillFieldOfInterestLabels(std::vector<Id64Label>& labels);
/// The data-id label rows: one per primary catalogue record with a category,
/// without the two head event-identifier records of each log type; rows that
/// share a label stand together.
void FillDataIdToLabels(std::vector<Id32Label>& labels);
/// The 62 blocks of enum value labels, 893 rows.
void FillEnumValueLabels(std::vector<EnumValueLabelRow>& rows);

}  // namespace Brix::Symbols::Server
