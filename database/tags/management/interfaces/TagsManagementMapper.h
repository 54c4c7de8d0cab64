#pragma once

#include <string>
#include <vector>

#include <google/protobuf/repeated_ptr_field.h>

#include "database/mappers/types/Mapper.h"

namespace Brix::Common::DataDefinition::Common
{
class Uuid;
}

namespace Brix::Common::NetworkMessage::ConsoleApi::Tags
{
class RpcGetTagUsageResponse_TagUsage;
}

namespace Brix::Common::Database
{

/// The tag requests of the console and of other modules: tags added to and
/// removed from objects in the name of a console user, whose rights on the
/// objects are checked, the tags of objects, name suggestions and usage.
class ITagsManagementMapper : public IMapper
{
public:
    using Objects = google::protobuf::RepeatedPtrField<Brix::Common::DataDefinition::Common::Uuid>;
    using TagUsages = google::protobuf::RepeatedPtrField<
        Brix::Common::NetworkMessage::ConsoleApi::Tags::RpcGetTagUsageResponse_TagUsage>;

    /// Loads the tag store; called once while the tags module starts.
    virtual void Load() = 0;
    /// Every given tag on every object; without objects nothing is tagged.
    virtual void AddTags(const std::string& user, const std::vector<std::string>& tags,
                         const Objects& objects) = 0;
    /// The tags off the objects; without objects off every object the user sees.
    virtual void RemoveTags(const std::string& user, const std::vector<std::string>& tags,
                            const Objects& objects) = 0;
    /// One comma-separated text per given object, in order; replaces `tags`.
    virtual void GetTags(const Objects& objects, std::vector<std::string>& tags) = 0;
    /// The used tag names that contain the partial text, ignoring case.
    virtual void GetTagSuggestions(const std::string& user, const std::string& partialTag,
                                   std::vector<std::string>& tags) = 0;
    /// Appends per object type how many objects the user sees carry the tag.
    virtual void GetTagUsage(const std::string& user, const std::string& tag, TagUsages& usage) = 0;
};

}  // namespace Brix::Common::Database
