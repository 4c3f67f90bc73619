// A background panel: a colour gradient or a plain colour, optionally a picture centred on it,
// and an optional flat frame. Controls placed on it show through to the gradient.
#pragma once

#include "toolkit/Colors.h"

#include <QPixmap>
#include <QWidget>

namespace toolkit {

class Background : public QWidget {
    Q_OBJECT

public:
    enum class Gradient { None, DiagonalDown };

    explicit Background(QWidget* parent = nullptr);

    // From `start` in the top left corner to `stop` in the bottom right one.
    void setGradient(Gradient gradient, TColor start, TColor stop);
    void setColor(TColor color);
    void setPicture(const QPixmap& picture);
    const QPixmap& picture() const { return picture_; }
    void setFrameColor(TColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Gradient gradient_ = Gradient::None;
    TColor start_ = clBtnFace;
    TColor stop_ = clBtnFace;
    QPixmap picture_;
    bool framed_ = false;
    TColor frameColor_ = clBlack;
};

} // namespace toolkit
