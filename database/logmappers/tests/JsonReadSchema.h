#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "database/logmappers/interfaces/UpgradeLogMapper.h"

namespace Brix::Testing
{

/// A read data schema over stored select objects: per log type and kind of
/// read, the JSON text of a select object, re-created on each read and run
/// on MySQL. The read selects bind (from, limit), the read by primary key the
/// key and the read by UUID the UUID text, in that order; the top-offset
/// select binds nothing. A hook runs on the transaction's thread before
/// the stream is opened; the cursor type that the driver reports for each
/// opened stream is kept, in order.
class CJsonReadSchema : public Brix::Database::Common::DAL::OdbcOtl::Server::LogMappers::IReadDataSchema
{
public:
    enum class Kind
    {
        Read,
        RowLength,
        ByPrimary,
        StateByUuid,
        TopOffset,
    };

    void Set(std::int32_t logType, Kind kind, std::string json)
    {
        m_selects[{logType, kind}] = std::move(json);
    }
    void SetBeforeOpen(std::function<void()> hook) { m_beforeOpen = std::move(hook); }
    std::vector<unsigned long> OpenedCursorTypes() const;

    using IReadDataSchema::GetReadSelectObject;
    SelectAndStream GetReadSelectObject(Brix::Database::Common::DAL::OdbcOtl::CTransaction& transaction,
                                        std::int32_t logType, std::int64_t from, std::int64_t to,
                                        std::vector<LogRow>& rows, otl_result_mode mode) override;
    SelectAndStream GetReadRowLengthSelectObject(
        Brix::Database::Common::DAL::OdbcOtl::CTransaction& transaction, std::int32_t logType,
        std::int64_t from, std::int64_t to, std::vector<LogRow>& rows) override;
    SelectAndStream GetReadByPrimarySelectObject(
        Brix::Database::Common::DAL::OdbcOtl::CTransaction& transaction, std::int32_t logType,
        std::int64_t primaryKey, std::vector<LogRow>& rows) override;
    SelectAndStream GetReadStateByUuidSelectObject(
        Brix::Database::Common::DAL::OdbcOtl::CTransaction& transaction, std::int32_t logType,
        const std::string& uuid, std::vector<LogRow>& rows) override;
    SelectAndStream GetTopOffsetSelectObject(Brix::Database::Common::DAL::OdbcOtl::CTransaction& transaction,
                                             std::int32_t logType, std::vector<LogRow>& rows) override;
    std::string ToText() const override { return "{}"; }
    std::shared_ptr<IReadDataSchema> FromText(const std::string&) const override { return nullptr; }

private:
    using Binder = std::function<void(Brix::Database::Common::DAL::OdbcOtl::COtlNocommitLobStream&)>;
    SelectAndStream Open(Brix::Database::Common::DAL::OdbcOtl::CTransaction& transaction,
                         std::int32_t logType, Kind kind, std::vector<LogRow>& rows, const Binder& bind,
                         otl_result_mode mode = otl_result_mode::cached);

    std::map<std::pair<std::int32_t, Kind>, std::string> m_selects;
    std::function<void()> m_beforeOpen;
    mutable std::mutex m_mutex;
    std::vector<unsigned long> m_cursorTypes;
};

}  // namespace Brix::Testing
