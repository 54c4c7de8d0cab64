#pragma once

#include <memory>
#include <string>

#include "DataDefinition/Common/label_proto.pb.h"
#include "DataDefinition/Reports/reportdata_proto.pb.h"
#include "DataDefinition/Reports/reporttemplate_proto.pb.h"
#include "kernel/interfaces/Translator.h"

namespace Brix::Common::Reports
{

/// Turns a language-neutral report or template into a user's language just
/// before it is shown: labels become literals and resource-identifier,
/// parametrised and interval-list columns become text columns. Changes the
/// message in place; per-value failures become error texts in the values.
class CReportLocalizer
{
public:
    /// Resources of the product and server names put into texts.
    static constexpr std::uint64_t kProductNameId = 72339069014638595ull;
    static constexpr std::uint64_t kServerNameId = 72339069014638596ull;

    CReportLocalizer(std::shared_ptr<Kernel::ITranslator> translator, bool flag);

    /// Throws "CReportLocalizer::LocalizeLabel : Missinge resource id" for a
    /// resource label without identifier.
    void LocalizeLabel(DataDefinition::Common::Label& label, const std::string& language) const;
    void LocalizeRendering(DataDefinition::Reports::Report::Rendering& rendering,
                           const std::string& language) const;
    void LocalizeReportTemplate(DataDefinition::Reports::ReportTemplate& reportTemplate,
                                const std::string& language) const;
    /// The report, its columns and its nested reports, each with its own
    /// cache; fails when the product or server name cannot be translated.
    void LocalizeReport(DataDefinition::Reports::Report& report, const std::string& language) const;

private:
    std::shared_ptr<Kernel::ITranslator> m_translator;
    bool m_flag;
};

}  // namespace Brix::Common::Reports
