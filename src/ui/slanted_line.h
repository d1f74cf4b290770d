#pragma once

#include <QWidget>

namespace tlx {

// A one-pixel line across its rectangle, from the top-right to the bottom-left corner.
class SlantedLine : public QWidget {
    Q_OBJECT
public:
    explicit SlantedLine(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tlx
