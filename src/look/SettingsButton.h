#pragma once

#include <QAbstractButton>

namespace pinwick {

// The one button of the settings look, drawn by hand in one of six looks. What it draws
// (controlRect) sits 4 points inside its frame, which leaves room for its focus ring;
// clicks count within targetRect, at least 24 × 24 points around the control.
class SettingsButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Look { segmentLeading, segmentTrailing, button, primary, link, checkbox, recorder };

    SettingsButton(Look look, const QString& title, QWidget* parent = nullptr);

    Look look() const { return look_; }
    bool isHovered() const { return isHovered_; }

    // A symbol of platform/Symbols drawn before the title (button and primary looks).
    QString symbol() const { return symbol_; }
    void setSymbol(const QString& name);
    // The least width of the control, so that a title change does not resize it.
    void setMinimumControlWidth(int width);

    QRect controlRect() const;
    QRect targetRect() const;
    // The size of the control (without insets) for a title.
    QSize controlSize(const QString& title) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    // Whether a recorder draws as recording.
    virtual bool isRecording() const { return false; }

    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);
    void drawButton(QPainter& painter, const QRect& r);
    void drawPrimary(QPainter& painter, const QRect& r);
    void drawLink(QPainter& painter, const QRect& r);
    void drawCheckbox(QPainter& painter, const QRect& r);
    void drawSegment(QPainter& painter, const QRect& r);
    void drawRecorder(QPainter& painter, const QRect& r);
    void drawContent(QPainter& painter, const QRect& r, const QColor& color);
    bool isSegment() const { return look_ == Look::segmentLeading || look_ == Look::segmentTrailing; }

    Look look_;
    QString symbol_;
    int minimumControlWidth_ = 0;
    bool isHovered_ = false;
};

} // namespace pinwick
