#pragma once

namespace Brix::Database::Common::DAL::OdbcOtl::Server
{

/// The database module's switches that the server process's environment
/// sets, read once when the object is made. The database builder makes one
/// and shares it with the log ETL mappers.
class CModuleFeatureToggling
{
public:
    /// The dimension-imprints optimisation of the log ETL is on exactly when
    /// QUOR_ENABLE_DIMENSION_IMPRINTS_OPTIMIZATION is the text "1"; then one
    /// info line goes to the common trace scope.
    CModuleFeatureToggling();

    bool IsDimensionImprintsOptimizationEnabled() const { return dimensionImprintsOptimization; }

private:
    bool dimensionImprintsOptimization = false;
};

}  // namespace Brix::Database::Common::DAL::OdbcOtl::Server
