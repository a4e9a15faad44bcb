#pragma once

#include "verify/RunSummary.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace certificate {

// The certificate's table: one row per reference point. Both ways it has the
// mean and the error each way, the hysteresis and the point's verdict; one
// way the mean, the error, σθ and the number of readings. A point skipped one
// way says "跳过" there, one not reached in an aborted run "未测".
struct CertificateTable
{
    QStringList header; // a line break where a heading takes two lines
    struct Row
    {
        QStringList cells;
        std::vector<bool> outOfTolerance; // per cell, to be marked
    };
    std::vector<Row> rows;
};

CertificateTable certificateTable(const verify::RunSummary& summary, bool bothWays);

} // namespace certificate
