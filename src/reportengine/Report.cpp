/*
 * Builds the list of flowing bands and finds them by name.
 */
#include "Report.h"

namespace tbx {

Report::Report(const QString& procedure) : m_procedure(procedure)
{}

ReportBand& Report::addBand(const QString& name, int height, int x)
{
    // Width is fixed now: with the default body, x = 250 gives 7250.
    m_bands.emplace_back(name, QRect(x, 0, m_body.width() - x, height));
    return m_bands.back();
}

int Report::bandIndex(const QString& name) const
{
    // With duplicate names, the first added wins.
    for (size_t i = 0; i < m_bands.size(); ++i)
        if (m_bands[i].name().compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

} // namespace tbx
