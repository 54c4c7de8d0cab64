/*
 * Rewrites report messages in place, replacing resource identifiers with text from the translator.
 * Templates and reports share the rendering path, which hands the labels it finds to
 * LocalizeLabel; a report also has its columns converted and its nested reports handled by
 * recursion. The product and server names are fetched first, because parametrised texts need them.
 * One text cache is shared by the columns of a single report, so a resource met in an early column
 * need not be translated again for a later one. Converted labels and columns are marked as text,
 * which makes a second run pass over them.
 */
#include "infrastructure/utilities/reports/ReportLocalizer.h"

#include <stdexcept>

#include <fmt/format.h>

#include "infrastructure/utilities/reports/ParametrizedText.h"
#include "infrastructure/utilities/translation/HolvardString.h"

namespace Brix::Common::Reports
{

namespace
{

using Column = DataDefinition::Reports::Report::Data::Column;

// The cast to unsigned makes a negative identifier print as its two's-complement bits: −1 gives
// sixteen f digits, while 11 gives 0xb.
std::string TranslationError(std::int64_t identifier)
{
    return fmt::format("<translation-error-0x{:x}>", static_cast<std::uint64_t>(identifier));
}

}  // namespace

CReportLocalizer::CReportLocalizer(std::shared_ptr<Kernel::ITranslator> translator, bool flag)
    : m_translator(std::move(translator)), m_flag(flag)
{
}

void CReportLocalizer::LocalizeLabel(DataDefinition::Common::Label& label, const std::string& language) const
{
    if (label.type() == DataDefinition::Common::Label::STR_LITERAL)
        return;
    // A missing identifier is an error in the message itself and reaches the caller, whereas a
    // failed lookup below only turns into an error text.
    if (!label.has_res_id())
        throw std::runtime_error("CReportLocalizer::LocalizeLabel : Missinge resource id");
    std::string text;
    // Only runtime_error and its subclasses become error text. Any other exception leaves the
    // label unchanged, as the writes come after this block.
    try
    {
        text = m_translator->Translate(static_cast<std::uint64_t>(label.res_id()), language);
    }
    catch (const std::runtime_error&)
    {
        text = TranslationError(label.res_id());
    }
    label.set_literal(text);
    label.set_type(DataDefinition::Common::Label::STR_LITERAL);
}

void CReportLocalizer::LocalizeRendering(DataDefinition::Reports::Report::Rendering& rendering,
                                         const std::string& language) const
{
    if (rendering.has_table())
        for (auto& column : *rendering.mutable_table()->mutable_columns())
            if (column.has_label())
                LocalizeLabel(*column.mutable_label(), language);
    if (!rendering.has_chart())
        return;
    auto& chart = *rendering.mutable_chart();
    for (auto* series : {chart.mutable_x(), chart.mutable_y()})
        for (auto& entry : *series)
            if (entry.has_label())
                LocalizeLabel(*entry.mutable_label(), language);
    if (chart.has_x_cord_label())
        LocalizeLabel(*chart.mutable_x_cord_label(), language);
    if (chart.has_y_cord_label())
        LocalizeLabel(*chart.mutable_y_cord_label(), language);
}

void CReportLocalizer::LocalizeReportTemplate(DataDefinition::Reports::ReportTemplate& reportTemplate,
                                              const std::string& language) const
{
    if (reportTemplate.has_rendering())
        LocalizeRendering(*reportTemplate.mutable_rendering(), language);
}

void CReportLocalizer::LocalizeReport(DataDefinition::Reports::Report& report,
                                      const std::string& language) const
{
    // Both lookups run outside any try block and before the first change, so a failure here leaves
    // this report untouched. For a nested report, the parent's own columns are already converted
    // by then.
    const auto productName = m_translator->Translate(kProductNameId, language);
    const auto serverName = m_translator->Translate(kServerNameId, language);
    if (report.has_rendering())
        LocalizeRendering(*report.mutable_rendering(), language);

    CLocalizedTextCache cache;
    for (auto& column : *report.mutable_data()->mutable_columns())
    {
        if (!column.has_header())
            continue;
        const auto type = column.header().type();
        if (type == Column::COL_RES_ID)
        {
            // Dropping old texts first gives exactly one text per identifier, in the same row
            // order. The identifiers themselves stay in the column.
            column.clear_val_string();
            for (const auto identifier : column.val_res_id())
            {
                auto cached = cache.find(identifier);
                if (cached == cache.end())
                {
                    std::string text;
                    try
                    {
                        text = m_translator->Translate(static_cast<std::uint64_t>(identifier), language);
                    }
                    catch (const std::exception&)
                    {
                        // The error text is cached like a translation, so an unknown identifier
                        // that repeats in these columns is tried only once.
                        text = TranslationError(identifier);
                    }
                    cached = cache.emplace(identifier, std::move(text)).first;
                }
                column.add_val_string(cached->second);
            }
        }
        else if (type == Column::COL_RES_ID_PARAMETERISED || type == Column::COL_INTERVAL_LIST)
        {
            // This has to be a copy, because the next statement empties the field the loop takes
            // its texts from.
            const auto texts = column.val_string();
            column.clear_val_string();
            const auto& marker = Library::Translation::GetHolvardStringPrefix();
            for (const auto& text : texts)
            {
                try
                {
                    // The argument is evaluated before anything is appended, so a throw adds no
                    // row and the handler adds the one replacement. Row count and order therefore
                    // stay as they were.
                    column.add_val_string(
                        text.starts_with(marker)
                            ? Library::Translation::TranslateHolvardStyleString(m_translator, language, text)
                            : FormatParametrizedString(m_translator, language, cache, productName, serverName,
                                                       text));
                }
                catch (const std::exception& error)
                {
                    column.add_val_string(
                        fmt::format("<translation-error>{}</translation-error>", error.what()));
                }
            }
        }
        else
            continue;
        // Only converted columns get here. Changing the type last tells readers to use the texts
        // just written.
        column.mutable_header()->set_type(Column::COL_STRING);
    }
    for (auto& nested : *report.mutable_nested_report())
        LocalizeReport(nested, language);
}

}  // namespace Brix::Common::Reports
