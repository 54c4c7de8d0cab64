#pragma once

namespace Brix::Common::Repository
{

/// A repository metadata processor as the repository object drives it:
/// the settings it hands over and what it asks after a synchronisation.
class IMetadataProcessor
{
public:
    virtual ~IMetadataProcessor() = default;

    /// While set, the processor's file downloads carry the spread-control
    /// header. Takes effect for the next download run.
    virtual void SetSpreadControl(bool spreadControl) = 0;
    /// True when the last synchronisation left repository metadata
    /// unavailable; the repository then counts as not active.
    virtual bool HasSynchronizationFailure() const = 0;
};

}  // namespace Brix::Common::Repository
