#pragma once
// The vim25 types of the vSphere web-service client that its SOAP reader
// creates by their xsi:type names.

#include <string>

namespace urn::vim25
{

class IBaseType
{
public:
    virtual ~IBaseType() = default;
    /// The vim25 type name of the object.
    virtual std::string GetTypeName() const = 0;
};

#define X(name, base)                                              \
    class name : public base                                       \
    {                                                              \
    public:                                                        \
        std::string GetTypeName() const override { return #name; } \
    };
#include "infrastructure/utilities/integrations/standin/Vim25Types.def"
#undef X

}  // namespace urn::vim25
