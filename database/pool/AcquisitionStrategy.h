#pragma once

#include <cstdint>

namespace Brix::Database::Common
{

/// How many connections the pool opens at a time and between which limits
/// its size moves.
class IAcquisitionStrategy
{
public:
    virtual ~IAcquisitionStrategy() = default;

    /// How many connections to open now, for a pool holding `connectionCount`.
    virtual std::int32_t GetNumberOfConnectionsToCreate(std::int32_t connectionCount) = 0;
    virtual void SetMaximumPoolSize(std::int32_t maximum) = 0;
    /// Whether the size moves between the limits (idle connections are closed again).
    virtual bool IsFloating() = 0;
    virtual std::int32_t GetMaximumPoolSize() = 0;
    virtual std::int32_t GetMinimumPoolSize() = 0;
};

/// Fills the pool to its minimum in one go, then grows it by a fixed step up
/// to the maximum. Not synchronised: the pool calls it under its lock.
class CAcquisitionStrategyFloatingPoolSize : public IAcquisitionStrategy
{
public:
    /// The step is cut to `maximum - minimum` when it is larger.
    CAcquisitionStrategyFloatingPoolSize(std::int32_t minimum, std::int32_t maximum, std::int32_t step);

    std::int32_t GetNumberOfConnectionsToCreate(std::int32_t connectionCount) override;
    /// Replaces the maximum only; a maximum below the minimum stops growth
    /// once the pool holds that many connections.
    void SetMaximumPoolSize(std::int32_t maximum) override;
    bool IsFloating() override { return true; }
    std::int32_t GetMaximumPoolSize() override { return m_maximum; }
    std::int32_t GetMinimumPoolSize() override { return m_minimum; }

    std::int32_t GetStep() const { return m_step; }

private:
    std::int32_t m_minimum;
    std::int32_t m_maximum;
    std::int32_t m_step;
};

}  // namespace Brix::Database::Common
