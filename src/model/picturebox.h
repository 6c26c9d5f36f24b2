#pragma once
// A picture box with persistent drawing: procedures paint into its image, the widget shows
// the image. Drawing never happens in paintEvent, so a hidden box (the printable copy) keeps
// exactly what was drawn into it.
#include <QImage>
#include <QWidget>

namespace orvi {

class PictureBox final : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(const QString& objectName, QWidget* parent = nullptr);

    // The canvas, sized to the widget; resized (and cleared) when the widget's size changes.
    [[nodiscard]] QImage& image();
    [[nodiscard]] const QImage& image() const { return m_image; }
    void setBackColor(const QColor& c) { m_back = c; }
    [[nodiscard]] QColor backColor() const { return m_back; }

signals:
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;

private:
    QImage m_image;
    QColor m_back = Qt::black;
};

// Geometry in twips, remembered exactly so a width of 8900 twips reads back as 8900 although
// the widget itself is placed in whole pixels.
void setTwipsGeometry(QWidget* w, int left, int top, int width, int height);
[[nodiscard]] QRect twipsGeometry(const QWidget* w);

} // namespace orvi
