#pragma once
#include <QPicture>
#include <QWidget>

namespace tbx {

// Draws one recorded page at a scale, as a sheet of white paper. The page stays a list of drawing
// commands, so every zoom is sharp.
class ReportPageView : public QWidget
{
    Q_OBJECT
public:
    explicit ReportPageView(QWidget* parent = nullptr);

    void setPage(const QPicture* page);
    // Screen pixels per thousandth of an inch.
    void setScale(double pixelsPerUnit);
    double scale() const { return m_scale; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPicture* m_page = nullptr;
    double m_scale = 0.1;
};

} // namespace tbx
