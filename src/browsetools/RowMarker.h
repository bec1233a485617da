#pragma once
#include "runtime/LivePointer.h"

#include <QCheckBox>
#include <QObject>
#include <QPointer>

class QCheckBox;

namespace tbx {

class BrowseModel;
class BrowseView;

// Row marking on a browse list, through the model's marks (kept by record position, so a million
// rows cost nothing to mark all). The highlighted row is marked: a plain click or a move of the
// highlight marks the new row alone; Ctrl+click adds or removes a row, Shift+click marks from the
// last clicked row; the " Select &all" box marks and unmarks every row of the list. A reading of
// the list (reload, re-sort, filter) clears the marks and the box.
//
// With setMarkPassedRows(true) (the multi-select lists) the highlight keeps the marks it leaves
// behind: every row the arrow keys or clicks pass stays marked.
class RowMarker : public QObject
{
    Q_OBJECT
public:
    RowMarker(BrowseModel* model, BrowseView* view, QCheckBox* selectAll = nullptr, QObject* parent = nullptr);

    void setMarkPassedRows(bool on) { m_markPassed = on; }
    bool marksPassedRows() const { return m_markPassed; }
    QCheckBox* selectAllBox() const { return m_selectAll; }
    void selectAll(bool on);

signals:
    void marksChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onCurrentChanged(qint64 rowid);
    void onReloaded();

    BrowseModel* m_model;
    LivePointer<BrowseView> m_view;
    LivePointer<QCheckBox> m_selectAll;
    bool m_markPassed = false;
    bool m_markClick = false; // a Ctrl or Shift click is marking: the view does it
};

} // namespace tbx
