#pragma once
#include <QComboBox>

class QStandardItemModel;
class QTreeView;

namespace tbx {

// The shop chooser of the purchase browse: an entry for the location's name over a drop list of the
// locations in code-then-name order, with the columns "Name" and "CODE". Choosing a row, or typing
// a name that a location has (without regard to case) and leaving the entry or pressing Enter,
// chooses that location. A typed name that no location has is reported by missingName(), and the
// owner offers the location form for it.
class LocationSelector : public QComboBox
{
    Q_OBJECT
public:
    explicit LocationSelector(QWidget* parent = nullptr);

    // Reads the locations again; the shown location stays chosen when it still exists.
    void reload();
    int locationCount() const;
    QString codeAt(int row) const;
    QString nameAt(int row) const;
    // The row of the location with that code (-1 when none), of the first with that name
    // regardless of case.
    int rowOfCode(const QString& code) const;
    int rowOfName(const QString& name) const;
    // Shows that location as chosen, without signalling.
    void showCode(const QString& code);
    QString shownCode() const { return m_code; }
    QTreeView* listView() const { return m_view; }

    // Judges the typed text as leaving the entry does.
    void takeTypedText();

signals:
    void locationChosen(const QString& code);
    void missingName(const QString& name);

protected:
    void focusOutEvent(QFocusEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void choose(int row);
    void putRow(int row, const QString& name, const QString& code);

    QStandardItemModel* m_model = nullptr;
    QTreeView* m_view = nullptr;
    QString m_code;
    bool m_judging = false;
};

} // namespace tbx
