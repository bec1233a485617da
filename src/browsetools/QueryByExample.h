#pragma once
#include "dictionary/QueryParser.h"
#include "runtime/ProcedureWindow.h"

#include <QList>
#include <QPointer>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tbx {

class QueryBar;

// The query form behind a browse's "&Query" button, "Query by Example Settings": rows of field (the
// list's columns), operator and value, joined by AND. OK turns the rows into a typed query and
// posts it through the browse's query layer, so the form and the query box filter the same way (a
// row the layer refuses keeps the form open with the layer's message); "C&lear" removes the filter.
// Named sets of rows are kept in the INI file under the browse's procedure ("QBE_<name>" keys);
// the form keeps its own placement under "QueryByExample".
class QueryByExample : public ProcedureWindow
{
    Q_OBJECT
public:
    static constexpr int Rows = 6;
    struct Condition
    {
        int column = -1; // index into the filter's columns
        QueryOperator op = QueryOperator::Contains;
        QString value;
        bool operator==(const Condition&) const = default;
    };

    // `owner` names the browse whose INI section keeps the named queries.
    QueryByExample(QueryBar* filter, const QString& owner, QWidget* parent = nullptr);

    // The typed query the rows make ("" when no row is filled).
    QString queryText() const;
    QList<Condition> conditions() const;
    void setConditions(const QList<Condition>& conditions);

    // Named queries of the owner.
    QStringList savedNames() const;
    bool saveNamed(const QString& name);
    bool loadNamed(const QString& name);
    bool removeNamed(const QString& name);

    QComboBox* fieldBox(int row) const { return m_fields.at(row); }
    QComboBox* operatorBox(int row) const { return m_ops.at(row); }
    QLineEdit* valueEdit(int row) const { return m_values.at(row); }
    QComboBox* nameBox() const { return m_name; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* cancelButton() const { return m_cancel; }

    static const std::vector<QueryOperator>& operators();
    // The operators the form offers for a column (all of them while no column is chosen).
    static const std::vector<QueryOperator>& operatorsFor(const QueryColumn* column);

private:
    void onOk();
    void onClear();
    void refreshNames();
    QString columnName(int column) const;
    // One row as a typed condition.
    QString conditionText(const Condition& c) const;
    // The column as the field list names it.
    QString fieldLabel(int column) const;
    // Fills the row's operator box with what its column takes.
    void fillOperators(int row);

    QPointer<QueryBar> m_filter;
    QString m_owner;
    QList<QComboBox*> m_fields;
    QList<QComboBox*> m_ops;
    QList<QLineEdit*> m_values;
    QComboBox* m_name = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_cancel = nullptr;
};

} // namespace tbx
