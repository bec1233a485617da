#pragma once
#include <QWidget>

namespace tbx {

// The design the splash and the about box share: the product name in large decorative type with a
// shadow, the picture, "Version:" with the version, the version again in a small field of 5
// characters, and the badge.
class SplashDesign : public QWidget
{
    Q_OBJECT
public:
    explicit SplashDesign(QWidget* parent = nullptr);

    static QString productName() { return QStringLiteral("Tabacora"); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QFont titleFont() const;
};

} // namespace tbx
