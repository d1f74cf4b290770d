#pragma once

#include "exchange/exchange.h"

#include <QLabel>
#include <QPixmap>

namespace tlx {

// The three stacked status discs; the one in front is the one seen.
class IndicatorStack {
public:
    void add(Indicator indicator, QLabel* image);
    void bringToFront(Indicator indicator);
    Indicator front() const;

    static QPixmap disc(Indicator indicator);

private:
    QLabel* images_[3] = {};
};

} // namespace tlx
