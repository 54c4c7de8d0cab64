/*
 * Checks which fault the container validator reports, with what text, when a record has one fault
 * or several. A complete audit record serves as the baseline, and each case builds a variation of
 * it with a missing, surplus, mistyped or malformed value. Two container subclasses override
 * virtual getters to present contents that the normal add methods would not produce. The cases run
 * through Validate, which looks up the descriptor of the log type and expects either silence or an
 * exact exception message.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "database/logs/LogTypeColumns.h"
#include "database/logs/LogTypeRegistry.h"
#include "database/logs/SymbolContainerValidator.h"

namespace Brix::Common::Logs
{
namespace
{

using ::testing::ThrowsMessage;
namespace Audit = LogTypeColumns::AUDIT_EVENT;
namespace Threats = LogTypeColumns::ACTIVETHREATS_STATUS;

constexpr const char* kUuid = "01234567-89ab-cdef-0123-456789abcdef";

// A container that answers one symbol with a value of its own making, as a
// record from elsewhere could hold it.
class CRawValueContainer : public CSymbolContainer
{
public:
    // Copies the base record, so every symbol other than the chosen one still answers as in a
    // valid record and only the planted value can be at fault.
    CRawValueContainer(const CSymbolContainer& base, std::int32_t symbol, MultiDataType value)
        : CSymbolContainer(base), m_symbol(symbol), m_value(std::move(value))
    {
    }
    MultiDataType GetValue(std::int32_t symbol) const override
    {
        // Works only through the virtual call. Copying this object into a plain CSymbolContainer
        // would slice off the override and bring the original value back.
        return symbol == m_symbol ? m_value : CSymbolContainer::GetValue(symbol);
    }

private:
    std::int32_t m_symbol;
    MultiDataType m_value;
};

CSymbolContainer AuditRecord()
{
    // Holds just enough symbols to pass validation as AUDIT_EVENT. The fault cases rely on that,
    // since any other gap here could be reported in place of the fault they plant.
    CSymbolContainer record;
    record.AddUuid(Audit::SourceUuid, kUuid).AddInt64(Audit::Severity, 1).AddCurrentTime(Audit::Occurred);
    record.AddResourceId(Audit::Audit_Domain, 7).AddString(Audit::Audit_Detail, "detail");
    return record;
}

void Validate(const ISymbolContainer& record, std::int32_t logType)
{
    // Takes the descriptor from the registry by the same log type that is passed on, so the two
    // arguments cannot disagree.
    CSymbolContainerValidator::ValidateSymbolContainer(
        record, GetLogTypeRegistry().GetMessageDescriptorByLogType(logType), logType);
}

TEST(SymbolContainerValidatorTest, FaultsInTheirOrder)
{
    const auto descriptor = [](std::int32_t logType) -> const CLogMessageDescriptor&
    { return GetLogTypeRegistry().GetMessageDescriptorByLogType(logType); };
    // The unmodified record must pass first. Otherwise the failures below could come from the
    // baseline and not from the planted change.
    EXPECT_NO_THROW(Validate(AuditRecord(), Audit::LogType));

    struct
    {
        // A factory and not a finished record, because the cases need different concrete classes
        // and the unique_ptr to the interface keeps their overrides intact.
        std::function<std::unique_ptr<ISymbolContainer>()> make;
        std::string text;
    } cases[] = {
        {[]
         {
             auto r = std::make_unique<CSymbolContainer>(AuditRecord());
             r->RemoveSymbol(Audit::Severity);
             // Two surplus symbols join the missing one, which shows that an absent mandatory
             // symbol is reported before any superfluous one.
             r->AddInt64(800, 1).AddInt64(900, 1);
             return r;
         },
         "CSymbolContainerValidator [AUDIT_EVENT]: Container is missing symbol '2212' (symbol is mandatory)"},
        {[]
         {
             auto r = std::make_unique<CSymbolContainer>(AuditRecord());
             // 900 is added before 800, yet the message names 800, so the symbol reported does not
             // follow the order of insertion.
             r->AddInt64(900, 1).AddInt64(800, 1);
             return r;
         },
         "CSymbolContainerValidator [AUDIT_EVENT]: Unexpected symbol '800' (superfluous symbol value)"},
        {[]
         {
             auto r = std::make_unique<CSymbolContainer>(AuditRecord());
             // The symbol itself is accepted for this log type. Only its integer value conflicts
             // with the expected datatype, hence the datatype message and not the superfluous one.
             r->AddInt64(Audit::Audit_Action, 1);
             return r;
         },
         "CSymbolContainerValidator [AUDIT_EVENT]: Unexpected symbol '2461' datatype"},
        {[]
         {
             CSymbolContainer::MultiDataType uuid;
             // Dropping the first character leaves 35 of the 36 characters, and the message quotes
             // the shortened text.
             uuid.add_val_uuid()->set_uuid(std::string(kUuid).substr(1));
             return std::make_unique<CRawValueContainer>(AuditRecord(), Audit::SourceUuid, uuid);
         },
         "CSymbolContainerValidator [AUDIT_EVENT]: Symbol value '1234567-89ab-cdef-0123-456789abcdef' has "
         "unexpected length (expected: 36)"},
        {[]
         {
             CSymbolContainer::MultiDataType two;
             // Each entry alone has the right type for Severity. Holding two of them in one value
             // is what makes the datatype unexpected.
             two.add_val_int(1);
             two.add_val_int(2);
             return std::make_unique<CRawValueContainer>(AuditRecord(), Audit::Severity, two);
         },
         "CSymbolContainerValidator [AUDIT_EVENT]: Unexpected symbol '2212' datatype"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        const auto record = c.make();
        EXPECT_THAT([&] { Validate(*record, Audit::LogType); }, ThrowsMessage<std::runtime_error>(c.text));
        // The same fault must come back as false here, without an exception leaving the call.
        EXPECT_FALSE(CSymbolContainerValidator::IsValidSymbolContainer(*record, descriptor(Audit::LogType),
                                                                       Audit::LogType));
    }
}

// A container that lists one symbol twice, which the container itself never
// holds but a record read from elsewhere could.
class CRepeatingContainer : public CSymbolContainer
{
public:
    using CSymbolContainer::CSymbolContainer;
    // Must stay one above the base size, because the override below maps exactly that extra last
    // position.
    std::size_t GetSize() const override { return CSymbolContainer::GetSize() + 1; }
    std::int32_t GetSymbolTypeAt(std::size_t position) const override
    {
        // With one stored symbol the size is 2, and positions 0 and 1 both give 777. The base
        // needs at least one symbol, or there is nothing at position 0 to repeat.
        return CSymbolContainer::GetSymbolTypeAt(position == CSymbolContainer::GetSize() ? 0 : position);
    }
};

TEST(SymbolContainerValidatorTest, RepeatIsReportedFirstAndDeltaRecordsUseDeltaColumns)
{
    // This record also lacks the mandatory symbols, so the expected message proves that the check
    // for repeats comes before the check for missing ones.
    CRepeatingContainer repeated;
    repeated.AddInt64(777, 1);
    EXPECT_THAT([&] { Validate(repeated, Audit::LogType); },
                ThrowsMessage<std::runtime_error>("CSymbolContainerValidator [AUDIT_EVENT]: Symbol '777' "
                                                  "cannot be repeated (multiple value error)"));

    CSymbolContainer delta;
    delta.AddUuid(Threats::SourceUuid, kUuid)
        .AddInt64(Threats::Severity, 1)
        .AddCurrentTime(Threats::Occurred);
    delta.AddResourceId(Threats::ThreatType, 1).AddString(Threats::ThreatName, "n");
    delta.AddResourceId(Threats::ThreatFlags, 1)
        .AddResourceId(Threats::ObjectType, 1)
        .AddString(Threats::ObjectUri, "u");
    EXPECT_NO_THROW(Validate(delta, Threats::LogType));
    // A column of the history type is surplus in a status record, even though the rest of the
    // record has just passed.
    delta.AddInt64(LogTypeColumns::ACTIVETHREATS_HISTORY::CSN, 1);
    EXPECT_THAT(
        [&] { Validate(delta, Threats::LogType); },
        ThrowsMessage<std::runtime_error>("CSymbolContainerValidator [ACTIVETHREATS_STATUS]: Unexpected "
                                          "symbol '2414' (superfluous symbol value)"));
}

}  // namespace
}  // namespace Brix::Common::Logs
