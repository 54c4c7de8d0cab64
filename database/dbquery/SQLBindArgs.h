#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "database/dbquery/Restriction.h"

namespace Brix::Database::Common::DBQuery
{

/// Walks a rendered SQL text, names each value fragment in order (prefix and
/// a counter from 1) and puts the text that stands for the value into the
/// fragment. Made for one binding on the thread that runs the query; it keeps
/// the values it records alive until it is destroyed, after the statement ran.
class SQLBindArgs
{
public:
    using Parameter = std::pair<std::string, CRefPtr<CRestrictionValue>>;

    explicit SQLBindArgs(std::string prefix);
    virtual ~SQLBindArgs();
    SQLBindArgs(const SQLBindArgs&) = delete;
    SQLBindArgs& operator=(const SQLBindArgs&) = delete;

    /// Binds every value fragment of the text, in fragment order. Binding the
    /// same text again rebinds it and continues the numbering.
    void BindValues(CSqlText& text);
    /// Gives the value the next name; answers its text for the SQL.
    std::string Bind(const CRefPtr<CRestrictionValue>& value);
    /// Records the value where the collector does so; answers its SQL text.
    virtual std::string AddParameter(const std::string& name, const CRefPtr<CRestrictionValue>& value) = 0;

    /// The recorded parameters in binding order.
    const std::vector<Parameter>& GetParameters() const { return m_parameters; }
    std::int32_t GetCounter() const { return m_counter; }

protected:
    void Record(const std::string& name, const CRefPtr<CRestrictionValue>& value);

private:
    std::string m_prefix;
    std::int32_t m_counter = 0;
    std::vector<Parameter> m_parameters;
};

/// Bind variables of the statement layer: ":name", followed by the value's
/// declaration ("<int>", "<char[64]>", ...) when declarations are on.
class OtlSQLBindArgs : public SQLBindArgs
{
public:
    OtlSQLBindArgs(bool declareTypes, std::string prefix);

    std::string AddParameter(const std::string& name, const CRefPtr<CRestrictionValue>& value) override;

    /// The declaration of a bind type; empty for a type without one.
    static std::string Declaration(const BindType& bindType);

private:
    bool m_declareTypes;
};

/// Numbered parameters "$1", "$2", ... of the report accelerator's database.
class PGSQLBindArgs : public SQLBindArgs
{
public:
    explicit PGSQLBindArgs(std::string prefix);

    std::string AddParameter(const std::string& name, const CRefPtr<CRestrictionValue>& value) override;
};

/// Writes each value as an SQL literal of the dialect, for log lines and the
/// few conditions that must carry their values as text. Texts and times
/// become string literals escaped by the dialect, so a value can never end
/// its literal; byte strings become "0x" and lowercase hex digits; other
/// values their text form. Records nothing.
class ValueSQLBindArgs : public SQLBindArgs
{
public:
    explicit ValueSQLBindArgs(const CSQLDialect& dialect, std::string prefix = {});

    std::string AddParameter(const std::string& name, const CRefPtr<CRestrictionValue>& value) override;

private:
    const CSQLDialect& m_dialect;
};

}  // namespace Brix::Database::Common::DBQuery
