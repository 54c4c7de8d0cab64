#pragma once

#include <memory>

namespace google::protobuf
{
class Message;
}

namespace Brix::Common::Database
{
class IMapper;
}

namespace Brix::Common::Replication
{

/// An object that replication persists through a data mapper and carries to
/// agents as a protocol-buffer message. An implementation without a message
/// form throws from Export and Import.
class IReplicatedObject
{
public:
    virtual ~IReplicatedObject() = default;

    virtual void Load(const std::shared_ptr<Database::IMapper>& mapper) = 0;
    virtual void Save(const std::shared_ptr<Database::IMapper>& mapper) = 0;
    virtual std::shared_ptr<const google::protobuf::Message> Export() = 0;
    virtual void Import(const google::protobuf::Message& message) = 0;
};

}  // namespace Brix::Common::Replication
