#pragma once

#include "verify/RunSummary.h"

#include <QWidget>

namespace console {

// The verification run's chart in the window: each recorded step's error
// against its reference angle, both ways, over the tolerance band, drawn by
// the certificate's own chart so the window and the page show the same.
class ErrorChartView : public QWidget
{
    Q_OBJECT

public:
    explicit ErrorChartView(QWidget* parent = nullptr);

    void setSummary(const verify::RunSummary& summary, double toleranceDeg);
    const verify::RunSummary& summary() const { return m_summary; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    verify::RunSummary m_summary;
    double m_toleranceDeg = 3.0;
};

} // namespace console
