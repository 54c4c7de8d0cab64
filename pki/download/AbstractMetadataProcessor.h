#pragma once

#include "pki/download/interfaces/MetadataProcessor.h"

namespace Brix::Common::Repository
{

/// The base of the metadata processors: keeps the spread-control flag that
/// a processor hands to each downloader it makes, and answers that no
/// synchronisation failed (a processor with a state of its own overrides
/// that). Neither operation locks, allocates or throws.
class CAbstractMetadataProcessor : public IMetadataProcessor
{
public:
    /// Stores the flag and does nothing else.
    void SetSpreadControl(bool spreadControl) override { m_spreadControl = spreadControl; }
    bool HasSynchronizationFailure() const override { return false; }

protected:
    bool SpreadControl() const { return m_spreadControl; }

private:
    bool m_spreadControl = false;
};

}  // namespace Brix::Common::Repository
