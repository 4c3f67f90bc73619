#include "data/ReportNumber.h"

namespace {

constexpr qsizetype LongestAgency = 4;

} // namespace

QString AgencyFromReportNumber(const QString& AReportNumber)
{
    const qsizetype looked = std::min(AReportNumber.size(), LongestAgency + 1);
    for (qsizetype i = 0; i < looked; ++i) {
        const QChar c = AReportNumber[i];
        if (c >= u'0' && c <= u'9')
            return i == 0 ? QString() : AReportNumber.left(i);
    }
    return {};
}
