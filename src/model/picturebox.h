#pragma once
// A picture box with persistent drawing: procedures paint into its image, the widget shows
// the image. Drawing never happens in paintEvent, so a hidden box (the printable copy) keeps
// exactly what was drawn into it.
#include <QImage>
#include <QWidget>
#include <functional>

namespace orvi {

class PictureBox final : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(const QString& objectName, QWidget* parent = nullptr);

    // The canvas, sized to the widget; resized (and cleared) when the widget's size changes.
    // A drawing deferred with deferDraw is done first, so every reader sees it.
    [[nodiscard]] QImage& image();
    [[nodiscard]] const QImage& image() const;
    // Draws into the canvas when it is next read (or shown) instead of now. A hidden picture
    // that is redrawn whole for every frame but read only now and then draws only the frame
    // that is read. A later deferral replaces an earlier one that was never read; drawing into
    // the canvas through image() does the pending one first.
    void deferDraw(std::function<void(QImage&)> draw) { m_deferred = std::move(draw); }
    [[nodiscard]] bool hasDeferredDraw() const { return bool(m_deferred); }
    void setBackColor(const QColor& c) { m_back = c; }
    [[nodiscard]] QColor backColor() const { return m_back; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
  void resolve() const;

  // The canvas is what readers see; a deferred drawing belongs to it, so const readers may
  // complete it.
  mutable QImage m_image;
  mutable std::function<void(QImage&)> m_deferred;
  QColor m_back = Qt::black;
};

// Geometry in twips, remembered exactly so a width of 8900 twips reads back as 8900 although
// the widget itself is placed in whole pixels.
void setTwipsGeometry(QWidget* w, int left, int top, int width, int height);
[[nodiscard]] QRect twipsGeometry(const QWidget* w);

} // namespace orvi
