#pragma once
#include <QPointer>
#include <QWidget>

class QHeaderView;

namespace tbx {

// A common header over neighbouring columns of a list ("Contents" over Brand and Name), drawn as a
// header section in a strip just above the list's own headers and following their widths.
class HeaderGroup : public QWidget
{
    Q_OBJECT
public:
    HeaderGroup(QHeaderView* header, int firstSection, int lastSection, const QString& text, QWidget* parent);

    QString text() const { return m_text; }
    // The group's span in this strip's coordinates.
    QRect groupRect() const;

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    QPointer<QHeaderView> m_header;
    int m_first, m_last;
    QString m_text;
};

} // namespace tbx
