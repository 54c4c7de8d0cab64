/*
 * Reduces groups of input rows to output values and copies the reference cells that go with them.
 * AggregationFunctionTypeFromString and CAggregateFactory lead from a text to an aggregate;
 * ApplyAggregatesToGroup then runs Process and copies reference cells from the row or rows it left
 * in m_selectedRow and m_selectedRows. The selection is kept in the aggregate object, so the copy
 * has to follow its own Process, and one object cannot serve two groups at once. Values are
 * decoded before they are compared, since dictionary codes need not follow value order.
 */
#include "database/etl/operators/Aggregate.h"

#include <stdexcept>

#include "database/etl/operators/CellCopy.h"
#include "database/etl/operators/ValueDispatch.h"
#include "database/etl/store/AbstractTable.h"
#include "database/etl/store/BaseDictionary.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
{

namespace
{

/// Reads and writes the values of one source and one destination column.
template <class T>
struct ValueColumns
{
    // Both dictionaries are fetched once, for row 0, and used for every row of the group. The
    // casts throw std::bad_cast unless both hold T, so the destination must have the source's
    // value type. Only references are kept, so both tables must outlive this object.
    ValueColumns(AbstractTable& input, std::uint64_t source, AbstractTable& output, std::uint64_t destination)
        : in(input),
          sourceColumn(source),
          out(output),
          destinationColumn(destination),
          from(dynamic_cast<const BaseDictionary<T>&>(*input.getDictionary(source, 0))),
          to(dynamic_cast<BaseDictionary<T>&>(*output.getDictionary(destination, 0)))
    {
    }

    bool IsNull(std::uint64_t row) const { return in.isNullValue(sourceColumn, row); }
    // Meaningful for a non-null cell only; callers test IsNull first.
    T Read(std::uint64_t row) const { return from.getValueForCode(in.getSurrogateValue(sourceColumn, row)); }
    void Write(std::uint64_t row, const T& value)
    {
        // Encodes the value anew instead of copying the source code, because a code belongs to its
        // dictionary and the two columns may have different ones.
        out.setSurrogateValue0(destinationColumn, row, to.getCodeForValue(value));
    }
    void WriteNull(std::uint64_t row) { out.setNullValue0(destinationColumn, row); }

    AbstractTable& in;
    std::uint64_t sourceColumn;
    AbstractTable& out;
    std::uint64_t destinationColumn;
    const BaseDictionary<T>& from;
    BaseDictionary<T>& to;
};

ColumnType SourceType(AbstractTable& input, std::int64_t column)
{
    // The source column is -1 until it is set, and the cast would turn that into a huge index, so
    // it must be set before this is called. The type is read from row 0.
    return input.getColumnDescription(static_cast<std::uint64_t>(column), 0).dataType;
}

template <class T>
constexpr bool kIsInteger =
    std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::int64_t>;

}  // namespace

ColumnType CAggregate::GetOutputType(AbstractTable& input) const
{
    // Minimum, maximum and task status write values of the source's value type, so the output
    // column takes the source's column type.
    return SourceType(input, m_srcColumn);
}

ColumnType CAggregateLanguage::GetOutputType(AbstractTable&) const
{
    return ColumnType::INT64_U;
}

void CAggregateMin::Process(const std::vector<std::uint64_t>& group, AbstractTable& input,
                            AbstractTable& output, std::uint64_t destinationColumn, std::uint64_t outputRow)
{
    // For rows 4, 5, 6 and 7 holding null, 8, 3 and 3, the search starts at row 5, moves to row 6
    // and stays there, as an equal value is not less. It writes 3 and selects row 6.
    m_selectedRow = VisitValueType(SourceType(input, m_srcColumn),
                                   [&]<class T>()
                                   {
                                       ValueColumns<T> cells(input, static_cast<std::uint64_t>(m_srcColumn),
                                                             output, destinationColumn);
                                       std::size_t i = 0;
                                       while (i < group.size() && cells.IsNull(group[i]))
                                           ++i;
                                       if (i == group.size())
                                       {
                                           cells.WriteNull(outputRow);
                                           // A group of nulls alone still selects a row, its last,
                                           // for the reference cells. back() needs a non-empty
                                           // group, which ApplyAggregatesToGroup ensures.
                                           return group.back();
                                       }
                                       std::uint64_t selected = group[i];
                                       T minimum = cells.Read(selected);
                                       for (++i; i < group.size(); ++i)
                                       {
                                           if (cells.IsNull(group[i]))
                                               continue;
                                           T value = cells.Read(group[i]);
                                           if (value < minimum)
                                           {
                                               minimum = std::move(value);
                                               selected = group[i];
                                           }
                                       }
                                       cells.Write(outputRow, minimum);
                                       return selected;
                                   });
}

void CAggregateMax::Process(const std::vector<std::uint64_t>& group, AbstractTable& input,
                            AbstractTable& output, std::uint64_t destinationColumn, std::uint64_t outputRow)
{
    m_selectedRow = VisitValueType(SourceType(input, m_srcColumn),
                                   [&]<class T>()
                                   {
                                       ValueColumns<T> cells(input, static_cast<std::uint64_t>(m_srcColumn),
                                                             output, destinationColumn);
                                       // Nulls are filtered out beforehand, so the comparison loop
                                       // needs no null test and the front entry is a valid first
                                       // candidate.
                                       std::vector<std::uint64_t> present;
                                       present.reserve(group.size());
                                       for (const std::uint64_t row : group)
                                           if (!cells.IsNull(row))
                                               present.push_back(row);
                                       if (present.empty())
                                       {
                                           cells.WriteNull(outputRow);
                                           return group.back();
                                       }
                                       std::uint64_t selected = present.front();
                                       T maximum = cells.Read(selected);
                                       for (std::size_t i = 1; i < present.size(); ++i)
                                       {
                                           T value = cells.Read(present[i]);
                                           // The strict comparison keeps the first of equal
                                           // maxima: 2, 9, 9 selects the second row.
                                           if (maximum < value)
                                           {
                                               maximum = std::move(value);
                                               selected = present[i];
                                           }
                                       }
                                       cells.Write(outputRow, maximum);
                                       return selected;
                                   });
}

void CAggregateMaxAll::Process(const std::vector<std::uint64_t>& group, AbstractTable& input,
                               AbstractTable& output, std::uint64_t destinationColumn,
                               std::uint64_t outputRow)
{
    const auto source = static_cast<std::uint64_t>(m_srcColumn);
    m_selectedRows =
        VisitValueType(SourceType(input, m_srcColumn),
                       [&]<class T>()
                       {
                           ValueColumns<T> cells(input, source, output, destinationColumn);
                           std::vector<std::uint64_t> selected;
                           // Tells whether maximum holds a real value; without it the initial T{}
                           // would let 0 beat a group of negative numbers.
                           bool found = false;
                           T maximum{};
                           std::int32_t code = -1;
                           for (const std::uint64_t row : group)
                           {
                               if (cells.IsNull(row))
                                   continue;
                               T value = cells.Read(row);
                               if (!found || maximum < value)
                               {
                                   found = true;
                                   maximum = std::move(value);
                                   code = input.getSurrogateValue(source, row);
                               }
                           }
                           if (!found)
                               return selected;
                           // The maximum is known only after the first pass, so its rows are
                           // collected in a second. With 4, 9, null and 9 in rows 0 to 3 and
                           // output row 7, it writes 9 to rows 7 and 8 and selects rows 1 and 3.
                           for (const std::uint64_t row : group)
                           {
                               if (cells.IsNull(row) || input.getSurrogateValue(source, row) != code)
                                   continue;
                               // The size of the list is the offset of the next output row, so the
                               // write has to precede push_back.
                               cells.Write(outputRow + selected.size(), maximum);
                               selected.push_back(row);
                           }
                           return selected;
                       });
    // If no value was found the list is empty, and the reference copy falls back to this single
    // row.
    m_selectedRow = group.front();
}

void CAggregateClientTask::Process(const std::vector<std::uint64_t>& group, AbstractTable& input,
                                   AbstractTable& output, std::uint64_t destinationColumn,
                                   std::uint64_t outputRow)
{
    m_selectedRow =
        VisitValueType(SourceType(input, m_srcColumn),
                       [&]<class T>() -> std::uint64_t
                       {
                           // A compile-time branch, because the integer conversions below would
                           // not compile for a type such as text. The lambda states its return
                           // type since this branch has no return statement to deduce it from.
                           if constexpr (!kIsInteger<T>)
                           {
                               throw std::runtime_error("CAggregateClientTaskFunctor: is not integer.");
                           }
                           else
                           {
                               ValueColumns<T> cells(input, static_cast<std::uint64_t>(m_srcColumn), output,
                                                     destinationColumn);
                               // Written when the group holds no 20, 30 or 40; the reference cells
                               // then come from its first row.
                               std::int64_t state = 10;
                               std::uint64_t selected = group.front();
                               for (const std::uint64_t row : group)
                               {
                                   if (cells.IsNull(row))
                                       continue;
                                   const auto value = static_cast<std::int64_t>(cells.Read(row));
                                   // Nothing outranks 20, so the search ends at the first one.
                                   if (value == 20)
                                   {
                                       state = 20;
                                       selected = row;
                                       break;
                                   }
                                   // A repeated 40, or a repeated 30 while no 40 is held, moves
                                   // the selection to the later row: 30, 40, 30, 40 gives 40 and
                                   // the fourth row.
                                   if (value == 40 || (value == 30 && state != 40))
                                   {
                                       state = value;
                                       selected = row;
                                   }
                               }
                               cells.Write(outputRow, static_cast<T>(state));
                               return selected;
                           }
                       });
}

void CAggregateLanguage::Process(const std::vector<std::uint64_t>& group, AbstractTable& input,
                                 AbstractTable& output, std::uint64_t destinationColumn,
                                 std::uint64_t outputRow)
{
    // Gives a clear message where ValueColumns would fail with std::bad_cast.
    if (getDataType(SourceType(input, m_srcColumn)) != DataType::Int64Type)
        throw std::runtime_error("CAggregateLanguage::Process() input data is not i64.");
    if (getDataType(output.getColumnDescription(destinationColumn, 0).dataType) != DataType::Int64Type)
        throw std::runtime_error("CAggregateLanguage::Process() output data is not i64.");
    ValueColumns<std::int64_t> cells(input, static_cast<std::uint64_t>(m_srcColumn), output,
                                     destinationColumn);
    std::uint64_t mask = 0;
    for (const std::uint64_t row : group)
    {
        if (cells.IsNull(row))
            continue;
        const std::int64_t value = cells.Read(row);
        if (value == -1)
        {
            // With all bits set no later row can change the mask; it is stored as -1.
            mask = ~std::uint64_t{0};
            break;
        }
        // Values 1 and 3 give 2 + 8 = 10, and 65 wraps round to bit 1. The & 63 keeps the shift
        // below 64, from where it would be undefined.
        mask |= std::uint64_t{1} << (static_cast<std::uint64_t>(value) & 63U);
    }
    // A group of nulls alone writes 0, not null. A mask with bit 63 set is stored as a negative
    // number.
    cells.Write(outputRow, static_cast<std::int64_t>(mask));
}

AggregationFunctionType AggregationFunctionTypeFromString(const std::string& text)
{
    // A name's position is its enum number, so this order, the enum and the loop bound of 5 must
    // change together. The whole text has to match, including case.
    static const char* const kNames[] = {"AGG_MIN", "AGG_MAX", "AGG_MAX_ALL", "AGG_TASK_STATUS",
                                         "AGG_LANGUAGE"};
    for (std::int32_t number = 0; number < 5; ++number)
        if (text == kNames[number])
            return static_cast<AggregationFunctionType>(number);
    throw std::runtime_error("AggregationFunctionTypeFromString");
}

std::shared_ptr<CAggregate> CAggregateFactory::create(AggregationFunctionType type)
{
    switch (type)
    {
        case AggregationFunctionType::AGG_MIN:
            return std::make_shared<CAggregateMin>();
        case AggregationFunctionType::AGG_MAX:
            return std::make_shared<CAggregateMax>();
        case AggregationFunctionType::AGG_MAX_ALL:
            return std::make_shared<CAggregateMaxAll>();
        case AggregationFunctionType::AGG_TASK_STATUS:
            return std::make_shared<CAggregateClientTask>();
        case AggregationFunctionType::AGG_LANGUAGE:
            return std::make_shared<CAggregateLanguage>();
    }
    // Reached by a number cast to the enum that matches none of its enumerators.
    throw std::runtime_error("CAggregateFactory::create()");
}

std::uint64_t ApplyAggregatesToGroup(AbstractTable& input, AbstractTable& output,
                                     const std::vector<std::shared_ptr<CAggregate>>& aggregates,
                                     const std::vector<std::uint64_t>& destinationColumns,
                                     const std::vector<std::uint64_t>& group, std::uint64_t outputRow)
{
    for (std::size_t a = 0; a < aggregates.size(); ++a)
    {
        CAggregate& aggregate = *aggregates[a];
        // The Process methods read the group's first or last row, so an empty group must not reach
        // them.
        if (group.empty())
        {
            // No row to aggregate: the group's row holds nulls.
            output.setNullValue0(destinationColumns[a], outputRow);
            for (const std::uint64_t column : aggregate.m_refDstColumns)
                output.setNullValue0(column, outputRow);
            continue;
        }
        aggregate.Process(group, input, output, destinationColumns[a], outputRow);
        for (std::size_t i = 0; i < aggregate.m_refSrcColumns.size(); ++i)
        {
            // Entry i of one list pairs with entry i of the other, so the destination list must be
            // at least as long as the source list.
            const std::uint64_t source = aggregate.m_refSrcColumns[i];
            const std::uint64_t destination = aggregate.m_refDstColumns[i];
            // An empty list means a single selected row. Otherwise the k-th selected row goes to
            // outputRow + k, next to the k-th value that Process wrote.
            if (aggregate.m_selectedRows.empty())
                CopyCellByValue(input, source, aggregate.m_selectedRow, output, destination, outputRow);
            else
                for (std::size_t k = 0; k < aggregate.m_selectedRows.size(); ++k)
                    CopyCellByValue(input, source, aggregate.m_selectedRows[k], output, destination,
                                    outputRow + k);
        }
    }
    // The test for no aggregates comes first because front() needs an element. Two rows selected
    // at output row 7 answer 2, which makes row 9 the next free one.
    if (aggregates.empty() || aggregates.front()->m_selectedRows.empty())
        return 1;
    return aggregates.front()->m_selectedRows.size();
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::ETL
