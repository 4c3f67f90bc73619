// A progress bar drawn solid in one colour, without edges or native look. The position is kept
// as given, also beyond the peak (the bar is then simply full).
#pragma once

#include <QColor>
#include <QWidget>

namespace toolkit {

class ProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int Position READ position WRITE setPosition)
    Q_PROPERTY(int Max READ maximum WRITE setMaximum)

public:
    explicit ProgressBar(QWidget* parent = nullptr);

    int position() const { return position_; }
    void setPosition(int position);
    int maximum() const { return maximum_; }
    void setMaximum(int maximum);
    void setBarColor(const QColor& color);
    void setTextColor(const QColor& color);

signals:
    void positionChanged(int position);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int position_ = 0;
    int maximum_ = 100;
    QColor barColor_ = Qt::blue;
    QColor textColor_ = Qt::white;
};

} // namespace toolkit
