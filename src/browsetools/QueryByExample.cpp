/*
 * Turns rows of field, operator and value into one typed query for the QueryBar, and stores such
 * rows as named sets in the INI file. The widgets hold the state: conditions() reads the filled
 * rows, conditionText() words one of them, and queryText() joins them. OK checks each row by
 * itself before applying the whole. Saving writes the same Condition list, and loading puts it
 * back through setConditions() without running it. A column travels as its index in the filter's
 * column list, in the field boxes, in Condition and in the INI text alike.
 */
#include "QueryByExample.h"
#include "QueryBar.h"
#include "dictionary/ErrorManager.h"
#include "runtime/IniManager.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>

namespace tbx {

namespace {

// Sets the named queries apart from other keys in the owner's section; savedNames() strips it
// again.
const QString kNamePrefix = QStringLiteral("QBE_");

// Doubles inner quotes so that they cannot end the quoted text early: 5" ring becomes "5"" ring".
QString quotedValue(const QString& v)
{
    QString q = v;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

} // namespace

// The order here is the order in the operator box, so Contains comes up first for a text column.
// loadNamed() also matches saved keywords against this list; And is absent because it joins rows
// rather than comparing a value.
const std::vector<QueryOperator>& QueryByExample::operators()
{
    static const std::vector<QueryOperator> ops = {
        QueryOperator::Contains, QueryOperator::StartsWith, QueryOperator::EndsWith,
        QueryOperator::Equals,   QueryOperator::Without,    QueryOperator::Soundex,
        QueryOperator::Under,    QueryOperator::Over,       QueryOperator::Range,
    };
    return ops;
}

// The filter must not be null here, since its columns are read to fill the field boxes. Later it
// is held by a QPointer and may vanish while the form is open, hence the null tests in other
// methods.
QueryByExample::QueryByExample(QueryBar* filter, const QString& owner, QWidget* parent)
    : ProcedureWindow(QStringLiteral("QueryByExample"), parent), m_filter(filter), m_owner(owner)
{
    setWindowTitle(QStringLiteral("Query by Example Settings"));
    setHelpContext(QStringLiteral("~QueryByExample"));
    auto* layout = new QVBoxLayout(this);

    auto* names = new QHBoxLayout;
    names->addWidget(new QLabel(QStringLiteral("&Name:"), this));
    m_name = new QComboBox(this);
    m_name->setEditable(true);
    // Typing a name and pressing Enter adds no entry; the list is filled from the INI keys by
    // refreshNames().
    m_name->setInsertPolicy(QComboBox::NoInsert);
    m_name->setMinimumContentsLength(20);
    static_cast<QLabel*>(names->itemAt(0)->widget())->setBuddy(m_name);
    names->addWidget(m_name, 1);
    auto* save = new QPushButton(QStringLiteral("&Save"), this);
    auto* remove = new QPushButton(QStringLiteral("&Remove"), this);
    names->addWidget(save);
    names->addWidget(remove);
    layout->addLayout(names);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Field"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Operator"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Value"), this), 0, 2);
    for (int r = 0; r < Rows; ++r) {
        auto* field = new QComboBox(this);
        // The blank first entry carries -1, which marks a row as unused.
        field->addItem(QString(), -1);
        // Columns without a header are left out, so box position and column index can differ. If
        // column 1 has no header, column 2 sits at position 2 instead of 3; the item data carries
        // the real index.
        for (int c = 0; c < int(filter->columns().size()); ++c)
            if (!filter->columns()[c].header.isEmpty())
                field->addItem(fieldLabel(c), c);
        auto* op = new QComboBox(this);
        auto* value = new QLineEdit(this);
        value->setMaxLength(255);
        grid->addWidget(field, r + 1, 0);
        grid->addWidget(op, r + 1, 1);
        grid->addWidget(value, r + 1, 2);
        m_fields << field;
        m_ops << op;
        m_values << value;
        // Needs the row's boxes already in the lists, because it looks them up by row number.
        fillOperators(r);
        connect(field, &QComboBox::currentIndexChanged, this, [this, r] { fillOperators(r); });
    }
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_ok = new QPushButton(QStringLiteral("&OK"), this);
    m_clear = new QPushButton(QStringLiteral("C&lear"), this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_clear);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);
    setDefaultButton(m_ok);
    setCancelButton(m_cancel);

    connect(m_ok, &QPushButton::clicked, this, &QueryByExample::onOk);
    connect(m_clear, &QPushButton::clicked, this, &QueryByExample::onClear);
    connect(m_cancel, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(save, &QPushButton::clicked, this, [this] { saveNamed(m_name->currentText().trimmed()); });
    connect(remove, &QPushButton::clicked, this, [this] { removeNamed(m_name->currentText().trimmed()); });
    // activated fires on the user's choice only, so refilling the box from code never loads a
    // query.
    connect(m_name, &QComboBox::activated, this, [this](int i) { loadNamed(m_name->itemText(i)); });
    refreshNames();
}

const std::vector<QueryOperator>& QueryByExample::operatorsFor(const QueryColumn* column)
{
    // Number and date columns compare by value only: the text operators would be refused.
    static const std::vector<QueryOperator> byValue = {QueryOperator::Equals, QueryOperator::Under, QueryOperator::Over,
                                                       QueryOperator::Range};
    return column && column->isValid() && !column->fieldDef().isText() ? byValue : operators();
}

QString QueryByExample::fieldLabel(int column) const
{
    const auto& cols = m_filter->columns();
    const QueryColumn& c = cols.at(column);
    // Two columns under one header ("Wrapper": the wrapper type, and the wrapper leaf's country)
    // are told apart by their fields, the name a typed query gives the later one.
    for (int i = 0; i < int(cols.size()); ++i)
        if (i != column && cols[i].header.compare(c.header, Qt::CaseInsensitive) == 0 && c.isValid())
            return QStringLiteral("%1 (%2)").arg(c.header, c.table->qualifiedName(c.field));
    return c.header;
}

// Runs when the form is built and on every change of the row's field, including changes made by
// setConditions().
void QueryByExample::fillOperators(int row)
{
    QComboBox* op = m_ops[row];
    const int column = m_fields[row]->currentData().toInt();
    const QueryColumn* c = m_filter && column >= 0 && column < int(m_filter->columns().size())
                               ? &m_filter->columns()[size_t(column)]
                               : nullptr;
    const std::vector<QueryOperator>& offered = operatorsFor(c);
    // The operator chosen stays while the new column takes it; otherwise the column's first.
    const QVariant chosen = op->currentData();
    const QSignalBlocker block(op);
    op->clear();
    for (QueryOperator o : offered)
        op->addItem(m_filter ? m_filter->parser().keyword(o) : QString(), int(o));
    // findData() gives -1 for an operator the column does not take, and qMax turns that into the
    // first entry: Contains becomes Equals when the row moves to a number column.
    op->setCurrentIndex(qMax(0, op->findData(chosen)));
}

// Gives the name used in the query text, where fieldLabel() gives the one shown. With headers
// Name, Wrapper, Wrapper, column 1 yields "Wrapper" in quotes and column 2 its qualified field
// name, while the field list marks both.
QString QueryByExample::columnName(int column) const
{
    const auto& cols = m_filter->columns();
    const QueryColumn& c = cols.at(column);
    // A header shared with an earlier column names that one: this one goes by its field name.
    for (int i = 0; i < column; ++i)
        if (cols[i].header.compare(c.header, Qt::CaseInsensitive) == 0)
            return c.table->qualifiedName(c.field);
    return quotedValue(c.header);
}

// Skips rows without a field or with a blank value, so a position in the result is not a row
// number. Values keep their outer spaces; conditionText() trims them.
QList<QueryByExample::Condition> QueryByExample::conditions() const
{
    QList<Condition> out;
    for (int r = 0; r < Rows; ++r) {
        Condition c;
        c.column = m_fields[r]->currentData().toInt();
        c.op = QueryOperator(m_ops[r]->currentData().toInt());
        c.value = m_values[r]->text();
        if (c.column >= 0 && !c.value.trimmed().isEmpty())
            out << c;
    }
    return out;
}

void QueryByExample::setConditions(const QList<Condition>& conditions)
{
    for (int r = 0; r < Rows; ++r) {
        const Condition c = r < conditions.size() ? conditions[r] : Condition{};
        // The field goes first: changing it refills the operator box at once, and only then can
        // the wanted operator be found there. Rows past the end of the list get the default
        // Condition, which blanks them.
        m_fields[r]->setCurrentIndex(qMax(0, m_fields[r]->findData(c.column)));
        m_ops[r]->setCurrentIndex(qMax(0, m_ops[r]->findData(int(c.op))));
        m_values[r]->setText(c.value);
    }
}

QString QueryByExample::conditionText(const Condition& c) const
{
    QString value;
    // A range splits at its first comma, and each half is trimmed and quoted: 10, 20 becomes
    // "10","20", and 1,2,3 becomes "1","2,3". Without a comma the single value goes on as it is,
    // for the filter to judge.
    if (c.op == QueryOperator::Range) {
        const int comma = c.value.indexOf(u',');
        value = comma < 0
                    ? quotedValue(c.value.trimmed())
                    : quotedValue(c.value.left(comma).trimmed()) + u',' + quotedValue(c.value.mid(comma + 1).trimmed());
    } else {
        value = quotedValue(c.value.trimmed());
    }
    return columnName(c.column) + u' ' + m_filter->parser().keyword(c.op) + u' ' + value;
}

QString QueryByExample::queryText() const
{
    if (!m_filter)
        return {};
    QStringList parts;
    for (const Condition& c : conditions())
        parts << conditionText(c);
    return parts.join(u' ' + m_filter->parser().keyword(QueryOperator::And) + u' ');
}

void QueryByExample::onOk()
{
    if (!m_filter) {
        closeWindow(RequestCancelled);
        return;
    }
    // Each row on its own first: a refusal then names the row, not a place in a query text the
    // user never saw.
    for (int r = 0; r < Rows; ++r) {
        // Read from the boxes rather than through conditions(), which loses the row number the
        // message needs. The skip test below matches the one there, so the rows checked are the
        // rows sent.
        Condition c;
        c.column = m_fields[r]->currentData().toInt();
        c.op = QueryOperator(m_ops[r]->currentData().toInt());
        c.value = m_values[r]->text();
        if (c.column < 0 || c.value.trimmed().isEmpty())
            continue;
        QString error;
        if (m_filter->check(conditionText(c), &error))
            continue;
        static const QRegularExpression position(QStringLiteral(" at position \\d+"));
        error.remove(position);
        errors().throwMessage(int(Msg::QueryError), QStringLiteral("Row %1: %2").arg(r + 1).arg(error));
        m_values[r]->setFocus(Qt::OtherFocusReason);
        m_values[r]->selectAll();
        return;
    }
    // With no row filled, OK works like Clear. Otherwise the form closes only if the filter
    // accepts the joined text, so a refusal leaves the rows in place.
    const QString text = queryText();
    if (text.isEmpty()) {
        m_filter->clearQuery();
        closeWindow(RequestCompleted);
        return;
    }
    if (m_filter->applyQuery(text))
        closeWindow(RequestCompleted);
}

void QueryByExample::onClear()
{
    if (m_filter)
        m_filter->clearQuery();
    closeWindow(RequestCompleted);
}

QStringList QueryByExample::savedNames() const
{
    QStringList out;
    if (IniManager* ini = IniManager::global())
        for (const QString& k : ini->keys(m_owner))
            if (k.startsWith(kNamePrefix, Qt::CaseInsensitive))
                out << k.mid(kNamePrefix.size());
    return out;
}

bool QueryByExample::saveNamed(const QString& name)
{
    IniManager* ini = IniManager::global();
    if (!ini || name.isEmpty())
        return false;
    QStringList rows;
    // Each row is stored as column,keyword,value. Percent-encoding keeps commas and semicolons out
    // of the value, so both can serve as separators: 10,20 is stored as 10%2C20. Keyword and value
    // go into one arg() call because a chained call would take the %2 of an encoded value for a
    // place marker.
    for (const Condition& c : conditions())
        rows << QStringLiteral("%1,%2,%3")
                    .arg(c.column)
                    .arg(m_filter->parser().keyword(c.op), QString::fromLatin1(QUrl::toPercentEncoding(c.value)));
    ini->update(m_owner, kNamePrefix + name, rows.join(u';'));
    refreshNames();
    // refreshNames() puts back the text as typed; this replaces it with the name actually saved.
    m_name->setEditText(name);
    return true;
}

bool QueryByExample::loadNamed(const QString& name)
{
    IniManager* ini = IniManager::global();
    if (!ini || !m_filter || !ini->has(m_owner, kNamePrefix + name))
        return false;
    QList<Condition> conds;
    for (const QString& row : ini->fetch(m_owner, kNamePrefix + name).split(u';', Qt::SkipEmptyParts)) {
        const QStringList p = row.split(u',');
        // Encoded values hold no comma, so a well-formed row has exactly three parts; others are
        // dropped.
        if (p.size() != 3)
            continue;
        Condition c;
        c.column = p[0].toInt();
        // A keyword that matches no operator leaves the Condition's default, Contains.
        for (QueryOperator o : operators())
            if (m_filter->parser().keyword(o).compare(p[1], Qt::CaseInsensitive) == 0)
                c.op = o;
        c.value = QUrl::fromPercentEncoding(p[2].toLatin1());
        // Drops rows whose saved index lies outside the filter's present columns.
        if (c.column >= 0 && c.column < int(m_filter->columns().size()))
            conds << c;
    }
    setConditions(conds);
    m_name->setEditText(name);
    return true;
}

// Removes only the stored set; the rows on the form and the text in the name box stay.
bool QueryByExample::removeNamed(const QString& name)
{
    IniManager* ini = IniManager::global();
    if (!ini || !ini->has(m_owner, kNamePrefix + name))
        return false;
    ini->remove(m_owner, kNamePrefix + name);
    refreshNames();
    return true;
}

void QueryByExample::refreshNames()
{
    // Kept before clear(), which empties the edit text as well. It is restored last, because
    // setting the index to -1, so that no saved name is selected, blanks the text too.
    const QString text = m_name->currentText();
    const QSignalBlocker block(m_name);
    m_name->clear();
    m_name->addItems(savedNames());
    m_name->setCurrentIndex(-1);
    m_name->setEditText(text);
}

} // namespace tbx
