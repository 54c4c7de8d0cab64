#pragma once

namespace Brix::Common::Message
{

/// The read-only control of every message and data object: the creator fills
/// the object, freezes it with SetReadOnly and only then shares it. Every
/// setter and every mutable getter calls CheckWritable first.
class CWriteControl
{
public:
    virtual ~CWriteControl() = default;

    virtual bool IsReadOnly() const { return m_readOnly; }
    /// Freezes the object for good; nothing sets the flag back.
    virtual void SetReadOnly() { m_readOnly = true; }
    /// Throws std::runtime_error "Message is read only" on a frozen object.
    virtual void CheckWritable() const;

protected:
    CWriteControl() = default;
    CWriteControl(const CWriteControl&) = default;
    CWriteControl& operator=(const CWriteControl&) = default;

private:
    bool m_readOnly = false;
};

}  // namespace Brix::Common::Message
