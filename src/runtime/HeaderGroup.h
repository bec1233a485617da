#pragma once
#include <QPointer>
#include <QWidget>

class QHeaderView;

namespace tbx {

// A common header over neighbouring columns of a list ("Contents" over Brand and Name), drawn as a
// header section in a strip just above the list's own headers and following their widths, moves and
// the horizontal scroll. It spans the header sections firstSection..lastSection (logical indexes;
// hidden ones, such as a two-line list's second-line columns, are skipped). The window places the
// strip, as wide as the list, just above it:
//
//     auto* group = new HeaderGroup(list->table()->horizontalHeader(), ColBrand, ColName, "Contents", this);
//     group->setGeometry(listLeft, listTop - stripHeight, listWidth, stripHeight);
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
