#pragma once
#include "dictionary/QueryParser.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;

namespace tbx {

class BrowseModel;
class FileManager;

// The typed-query layer of a browse: the query combo (an entry of up to 255 characters whose drop
// list offers the saved queries under the header "Filter"), the store-query check box, and the
// clear-filter and remove-filter buttons.
//
// Accepting the combo (Enter, picking a saved query, or leaving it with a changed text) parses the
// text against the list's columns and the sort column and filters the model. A query that does not
// parse is reported through the error manager ("Query Error", saying what was expected and where),
// the focus goes back into the combo and the list keeps its previous filter. With the check box on,
// a posted query is stored as typed in the window's saved-query file, whose unique key keeps each
// text once. The saved-query file is this layer's own: opened here through a file manager of its
// own over savedQueryDef(fileName), closed when the layer goes.
class QueryBar : public QObject
{
    Q_OBJECT
public:
    QueryBar(BrowseModel* model, const QString& queryFile, QObject* parent = nullptr);
    ~QueryBar() override;

    // Any of the controls may be null (a window without that control).
    void setControls(QComboBox* query, QCheckBox* store, QAbstractButton* clear, QAbstractButton* remove);
    void setColumns(std::vector<QueryColumn> columns) { m_columns = std::move(columns); }
    const std::vector<QueryColumn>& columns() const { return m_columns; }
    // The list's sort column (index into columns()), asked at every parse.
    void setSortColumnSource(std::function<int()> source) { m_sortColumn = std::move(source); }
    // Who applies an accepted condition to the list (by default the model itself, at once): the
    // sorting tool reads large tables off the window thread first.
    using FilterApplier = std::function<void(const QString& where, const QVariantList& params)>;
    void setFilterApplier(FilterApplier apply) { m_apply = std::move(apply); }
    QueryParser& parser() { return m_parse; }
    QString queryFile() const { return m_queryFile; }

    // Parses and applies the text (blank: no filter); false, with the message shown and the
    // previous filter kept, when it does not parse.
    bool applyQuery(const QString& text);
    // Parses without applying or showing anything.
    bool check(const QString& text, QString* error = nullptr) const;
    // The text of the filter in force ("" when none).
    QString appliedQuery() const { return m_applied; }
    // Empties the query box and removes the filter.
    void clearQuery();
    // Deletes the text from the saved-query file; false when it was not there.
    bool removeSavedQuery(const QString& text);
    // Stores the text once; false when the file refused it for another reason than a duplicate.
    bool storeQuery(const QString& text);
    bool isStoring() const;
    void setStoring(bool on);
    // The saved queries in the order of their text.
    QStringList savedQueries() const;
    void refreshSavedQueries();

signals:
    // A query was applied (or the filter removed: an empty text).
    void queryApplied(const QString& text);
    // A query did not parse.
    void queryRefused(const QString& text, const QString& error);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void accept(bool always);
    bool openFile();

    BrowseModel* m_model;
    QString m_queryFile;
    std::unique_ptr<FileManager> m_file;
    bool m_fileOpen = false;
    QueryParser m_parse;
    std::vector<QueryColumn> m_columns;
    FilterApplier m_apply;
    std::function<int()> m_sortColumn;
    QPointer<QComboBox> m_combo;
    QPointer<QObject> m_comboObject; // the same, looked at without assuming it is still a combo

    QPointer<QCheckBox> m_store;
    QString m_applied;
    QString m_refused; // the last text refused, not reported again on leaving the combo
    bool m_reporting = false;
};

} // namespace tbx
