/*
 * Turns a catalogue entry into a select object in which each selected expression comes with a
 * binding for the value read. Build checks the requested kind, sets the fact table and passes on
 * to BuildTopOffset for the highest CSN or to BuildRead for the other kinds. BuildRead adds
 * columns and joins first, then the condition, then order and limit. The placeholders stay open in
 * the result and have to be bound when the select is run.
 */
#include "database/logmappers/LogReaderBuilder.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "database/cleanup/ConditionFromText.h"
#include "database/logmappers/FuncBuilders.h"

namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
{

namespace
{

using Cleanup::AppendAndCondition;
using Cleanup::MakeConditionFromText;

const char* const kKeyFrameTable = "tbl_log_kf_per_source";
const char* const kKeyFrameAlias = "KF";
const char* const kKeyFrameJoin[] = {"A.SourceUuid_id = KF.SourceUuid_id", ":logtype<int> = KF.logtype"};
const char* const kObjectTable = "tbl_static_object_ids";
const char* const kObjectAlias = "uuids";
const char* const kObjectJoin = "uuids.object_id=A.SourceUuid_id";

struct SymbolBuilder
{
    const char* function;
    SerializableFuncPtr (*build)(std::int32_t);
};

// Maps the function name of a catalogue column to the maker of its binding. A name without an
// entry here makes Binding throw, so a new row function has to be added.
const SymbolBuilder kSymbolBuilders[] = {
    {"AddSymbolBool", &BuildAddSymbolBoolCall},       {"AddSymbolBlob", &BuildAddSymbolBlobCall},
    {"AddSymbolInteger", &BuildAddSymbolIntegerCall}, {"AddSymbolDouble", &BuildAddSymbolDoubleCall},
    {"AddSymbolString", &BuildAddSymbolStringCall},   {"AddSymbolResource", &BuildAddSymbolResourceCall},
    {"AddSymbolTime", &BuildAddSymbolTimeCall},       {"AddSymbolUuid", &BuildAddSymbolUuidCall},
};

bool IsPrimaryKey(const LogReaderColumn& column)
{
    return std::strcmp(column.function, "SetPrimaryKey") == 0;
}

// A new binding for the column, made just before it is added.
SerializableFuncPtr Binding(const LogReaderColumn& column)
{
    if (IsPrimaryKey(column))
        return BuildSetPrimaryKeyCall();
    for (const auto& builder : kSymbolBuilders)
        if (std::strcmp(builder.function, column.function) == 0)
            return builder.build(column.symbol);
    throw std::invalid_argument(std::string("no row function ") + column.function + " for " +
                                column.expression);
}

// The column's value, or its length under its bare name; "A.CSN" is always
// read as the value.
void AddColumn(CSelectObjectSerializable& select, const LogReaderColumn& column, bool lengths)
{
    if (lengths && !IsPrimaryKey(column))
    {
        // "A.Value" gets the name "Value"; an expression without a dot keeps its whole text.
        const char* dot = std::strchr(column.expression, '.');
        select.AddSelectLength(column.expression, dot ? dot + 1 : column.expression,
                               BuildAddColumnLengthCall());
    }
    else
        select.AddSelect(column.expression, Binding(column));
}

void AddKeyFrame(CSelectObjectSerializable& select)
{
    select.AddSelect("KF.keyframe_no", BuildSetKeyframeNoCall());
    auto condition = MakeConditionFromText(kKeyFrameJoin[0]);
    // AppendAndCondition changes condition in place and returns it, so the move hands over both
    // terms.
    select.AddInnerJoin(kKeyFrameTable, kKeyFrameAlias,
                        std::move(AppendAndCondition(condition, kKeyFrameJoin[1])));
}

void AddDimension(CSelectObjectSerializable& select, const LogReaderDimension& dimension, bool lengths)
{
    auto condition = MakeConditionFromText(dimension.key);
    if (dimension.language)
        AppendAndCondition(condition, dimension.language);
    // An inner join drops fact rows without a match; a left join keeps them, with NULL in the
    // dimension's column.
    if (dimension.inner)
        select.AddInnerJoin(dimension.table, dimension.alias, std::move(condition));
    else
        select.AddLeftJoin(dimension.table, dimension.alias, std::move(condition));
    AddColumn(select, dimension.column, lengths);
}

const char* HistoryTerm(LogReaderClass logClass)
{
    return logClass == LogReaderClass::History ? "A.is_history=1" : "A.is_history=0";
}

void BuildTopOffset(CSelectObjectSerializable& select, const LogReaderEntry& entry)
{
    // An aggregate without grouping gives one row, with NULL when no row matches.
    select.AddSelect("MAX(A.CSN) as CSN", BuildSetPrimaryKeyCall());
    if (entry.logClass != LogReaderClass::Event)
        select.SetWhere(MakeConditionFromText(HistoryTerm(entry.logClass)));
}

void BuildRead(CSelectObjectSerializable& select, const LogReaderEntry& entry, LogReaderKind kind)
{
    const bool status = entry.logClass == LogReaderClass::Status;
    const bool lengths = kind == kReadRowLength;
    const bool state = kind == kReadStateByUuid;
    select.AddSelect("A.sequence_no", BuildSetSequenceNoCall());
    // The key frame comes second here but last in the length select, and the state select has
    // none. Column and binding are added in one call, which keeps them in step whatever the
    // position.
    if (status && (kind == kReadData || kind == kReadByPrimary))
        AddKeyFrame(select);
    // The condition below fixes DeltaAction to 1, so the state select does not read it.
    for (const auto& column : entry.columns)
        if (!(state && std::strcmp(column.expression, "A.DeltaAction") == 0))
            AddColumn(select, column, lengths);
    for (const auto& dimension : entry.dimensions)
        AddDimension(select, dimension, lengths);
    if (status && lengths)
        AddKeyFrame(select);

    QueryObjects::ConditionPtr where;
    if (state)
    {
        select.AddInnerJoin(kObjectTable, kObjectAlias, MakeConditionFromText(kObjectJoin));
        where = MakeConditionFromText("A.DeltaAction=1");
        AppendAndCondition(where, "A.is_history=0");
        // Here :p1 is the 16-byte UUID, matched through the static object table, and not a CSN.
        AppendAndCondition(where, "uuids.object_uuid = :p1<raw[16]>");
    }
    else
    {
        where = MakeConditionFromText(kind == kReadByPrimary ? "A.CSN=:p1<bigint>" : "A.CSN>:p1<bigint>");
        if (entry.logClass != LogReaderClass::Event)
            AppendAndCondition(where, HistoryTerm(entry.logClass));
    }
    select.SetWhere(std::move(where));
    // The limit needs the order: with :p1 = 100 and :p2 = 50 the select gives the 50 lowest CSNs
    // above 100, and the last one is the start of the next page. Without the order, rows could be
    // passed over.
    if (kind == kReadData || kind == kReadRowLength)
    {
        select.SetOrder({"CSN"});
        select.SetLimit(":p2<bigint>");
    }
}

}  // namespace

std::shared_ptr<CSelectObjectSerializable> CLogReaderBuilder::Build(const LogReaderEntry& entry,
                                                                    LogReaderKind kind, RowCreator creator)
{
    // Exactly one bit has to be set: for 4, 4 & 3 is 0 and passes; for 6, 6 & 5 is 4 and throws.
    // Zero fails the first test.
    if ((entry.kinds & kind) == 0 || (kind & (kind - 1)) != 0)
        throw std::invalid_argument("log type " + std::to_string(entry.logType) +
                                    " has no read select of kind " + std::to_string(kind));
    auto select = std::make_shared<CSelectObjectSerializable>(std::move(creator));
    select->SetTable(entry.table, "A");
    if (kind == kTopOffset)
        BuildTopOffset(*select, entry);
    else
        BuildRead(*select, entry, kind);
    return select;
}

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers
