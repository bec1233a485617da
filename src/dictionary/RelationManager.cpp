/*
 * Keeps child rows in step with their parents: a changed linking value, a blank or a deletion
 * travels down the links that one static list of relations prescribes. A save or deletion first
 * works out which tables its rules reach, makes them usable, begins one transaction over them,
 * writes, then commits or rolls back. Deletions recurse with nested SQL predicates, changes with
 * lists of old and new link values. The process-wide set of file and relation managers is also
 * held here, one pair per table id, and looking one up builds the set if there is none.
 */
#include "RelationManager.h"
#include "SqlNames.h"
#include "ErrorManager.h"

#include <QSet>
#include <QStringList>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

// Turns the field and key names into indexes into the two table definitions, so the rest works
// with positions. It makes a single link; a relation over several fields would need more pairs
// pushed onto links, which the cascades already loop over.
RelationDef relation(int parent, int child, const char* parentField, const char* childField, const char* childKey,
                     Rule onChange, Rule onDelete)
{
    RelationDef r;
    r.parent = parent;
    r.child = child;
    const TableDef& p = tableDef(parent);
    const TableDef& c = tableDef(child);
    r.links.push_back({p.fieldIndex(QString::fromLatin1(parentField)), c.fieldIndex(QString::fromLatin1(childField))});
    r.childKey = c.keyIndex(QString::fromLatin1(childKey));
    r.onChange = onChange;
    r.onDelete = onDelete;
    return r;
}

struct Managers
{
    // Both vectors are indexed by table id. Each relation manager holds a reference to its file
    // manager; the unique_ptr keeps that object in place while the vector grows.
    std::vector<std::unique_ptr<FileManager>> files;
    std::vector<std::unique_ptr<RelationManager>> relations;
};

// Returns the pointer by reference so that create() and destroy() can set it; null means that no
// set exists.
Managers*& managers()
{
    static Managers* m = nullptr;
    return m;
}

// The value that stands for "no parent": an empty string for text, 0 for anything else.
QVariant blankOf(const FieldDef& f)
{
    return f.isText() ? QVariant(QString()) : QVariant(qint64(0));
}

} // namespace

// Built once, at the first call. Deleting a location deletes its purchase headers and, through
// them, their lines; deleting a brand blanks BRAND in its cigars. The two relations with
// Rule::None carry nothing down but still count for opening tables and for fetchParent(). The
// rules must not form a circle: the two cascades keep no record of tables visited and would
// recurse without end.
const std::vector<RelationDef>& relationTable()
{
    static const std::vector<RelationDef> table = {
        relation(T_Humidor, T_HumDtl, "REFERENCE", "HUMIDORREF", "HXREFKEY", Rule::Cascade, Rule::Cascade),
        relation(T_PURHdr, T_PURDTL, "UPI", "UPI", "PRIMEKEY", Rule::Cascade, Rule::Cascade),
        relation(T_Locations, T_PURHdr, "CODE", "LOCATION", "LOCKEY", Rule::Cascade, Rule::Cascade),
        relation(T_Brands, T_CIGARS, "NAME", "BRAND", "BRANDKEY", Rule::Cascade, Rule::Clear),
        relation(T_Countries, T_CIGARS, "NAME", "ORIGIN", "ORIGINKEY", Rule::Cascade, Rule::Clear),
        relation(T_Wrappers, T_CIGARS, "DESCRIPTION", "WRAPPERTYPE", "WRAPKEY", Rule::Cascade, Rule::Clear),
        relation(T_CIGARS, T_PURDTL, "UCI", "UCI", "CIGARKEY", Rule::None, Rule::None),
        relation(T_CIGARS, T_HumDtl, "UCI", "UCI", "UCIKEY", Rule::None, Rule::None),
    };
    return table;
}

RelationManager::RelationManager(FileManager& file) : m_file(file)
{}

std::vector<const RelationDef*> RelationManager::childRelations() const
{
    std::vector<const RelationDef*> out;
    for (const RelationDef& r : relationTable())
        if (r.parent == def().id)
            out.push_back(&r);
    return out;
}

std::vector<const RelationDef*> RelationManager::parentRelations() const
{
    std::vector<const RelationDef*> out;
    for (const RelationDef& r : relationTable())
        if (r.child == def().id)
            out.push_back(&r);
    return out;
}

// Walks down breadth first, with the result serving as its own queue: T_Locations gives itself,
// then T_PURHdr, then T_PURDTL. T_Brands gives itself and T_CIGARS and stops there, as the
// relations below cigars have no rule.
std::vector<const TableDef*> RelationManager::reach(bool forDelete) const
{
    std::vector<const TableDef*> out{&def()};
    QSet<int> seen{def().id};
    // By index, since push_back() inside the loop may move the vector's storage and would
    // invalidate an iterator.
    for (size_t i = 0; i < out.size(); ++i) {
        for (const RelationDef& r : relationTable()) {
            if (r.parent != out[i]->id || seen.contains(r.child))
                continue;
            if ((forDelete ? r.onDelete : r.onChange) == Rule::None)
                continue;
            seen.insert(r.child);
            out.push_back(&tableDef(r.child));
        }
    }
    return out;
}

// Follows relations both ways and ignores their rules, so it covers the whole connected group:
// starting from T_Humidor it gets to nine tables, among them T_Locations by way of cigars and
// purchase lines. A table without relations, such as T_Config, is handled alone.
int RelationManager::openOrClose(bool open)
{
    // The table itself and every table related to it, parents and children, each counted once.
    QSet<int> seen;
    std::vector<int> todo{def().id};
    while (!todo.empty()) {
        const int id = todo.back();
        todo.pop_back();
        // An id can be pushed several times before it is popped, and each relation leads back to
        // where it came from; this check ends the walk.
        if (seen.contains(id))
            continue;
        seen.insert(id);
        FileManager& fm = DataManagers::file(id);
        open ? fm.open() : fm.close();
        for (const RelationDef& r : relationTable()) {
            if (r.parent == id)
                todo.push_back(r.child);
            if (r.child == id)
                todo.push_back(r.parent);
        }
    }
    return 0;
}

int RelationManager::open()
{
    return openOrClose(true);
}
int RelationManager::close()
{
    return openOrClose(false);
}

// Stops at the first table that cannot be used and returns its level. The callers run it before
// begin(), so a failure here leaves no transaction to undo.
int RelationManager::openTables(const std::vector<const TableDef*>& tables)
{
    for (const TableDef* t : tables)
        if (const int l = DataManagers::file(t->id).useFile())
            return l;
    return 0;
}

// Deletes the rows of the table that match pred, children first. A child's predicate selects from
// its parent's rows, so these must still be there when it runs. For a location, the headers match
// LOCATION IN (SELECT CODE ... WHERE rowid = ?) and the lines match UPI IN (SELECT UPI ... WHERE
// that). Each level wraps the last without adding a placeholder, so the same params serve at any
// depth. The caller must hold the transaction and roll back on false.
bool RelationManager::cascadeDelete(int table, const QString& pred, const QVariantList& params)
{
    const TableDef& t = tableDef(table);
    const QString q = db().qualified(t);
    for (const RelationDef& r : relationTable()) {
        if (r.parent != table || r.onDelete == Rule::None)
            continue;
        const TableDef& c = tableDef(r.child);
        QStringList parentCols, childCols;
        for (const auto& [pf, cf] : r.links) {
            parentCols << quoted(t.fields[pf].column());
            childCols << quoted(c.fields[cf].column());
        }
        // Several linking columns are compared as a row value, which SQL wants in parentheses; a
        // single one stands bare.
        const QString lhs = childCols.size() == 1 ? childCols.front() : u'(' + childCols.join(u',') + u')';
        const QString childPred =
            QStringLiteral("%1 IN (SELECT %2 FROM %3 WHERE %4)").arg(lhs, parentCols.join(u','), q, pred);
        if (r.onDelete == Rule::Cascade) {
            if (!cascadeDelete(r.child, childPred, params))
                return false;
        } else {
            // Rule::Clear keeps the child rows and blanks their linking fields. It does not
            // recurse, so the tables below the child are left as they are.
            QStringList sets;
            QVariantList values;
            for (const auto& link : r.links) {
                sets << quoted(c.fields[link.second].column()) + QStringLiteral(" = ?");
                values << blankOf(c.fields[link.second]);
            }
            // A value that another entry of the parent still holds (the lists allow duplicates, and
            // match without regard to case) keeps its children: they still name a listed entry.
            const QString stillHeld = QStringLiteral(" AND %1 NOT IN (SELECT %2 FROM %3 WHERE NOT (%4))")
                                          .arg(lhs, parentCols.join(u','), q, pred);
            // Raising _VERSION marks the child row as changed, so that someone who read it earlier
            // does not save over the blanked link unawares.
            Statement st = db().prepare(
                QStringLiteral("UPDATE %1 SET %2, \"_VERSION\" = \"_VERSION\" + 1 WHERE %3%4")
                    .arg(db().qualified(c), sets.join(QStringLiteral(", ")), childPred, stillHeld));
            if (!st.isValid()) {
                m_failedFile = c.messageName;
                return false;
            }
            // Bound in the order of the text: the blanks, then pred's parameters twice, as pred
            // occurs in both subqueries. With one link and one rowid, the blank is parameter 1 and
            // the rowid is 2 and 3.
            st.bindAll(values);
            st.bindAll(params, int(values.size()) + 1);
            st.bindAll(params, int(values.size() + params.size()) + 1);
            if (st.step() != SQLITE_DONE) {
                // Taken here because the caller rolls back before it reports, and by then the
                // connection's own last error may be another.
                db().captureError();
                m_failedFile = c.messageName;
                return false;
            }
        }
    }
    // The rows themselves go last, once no child statement needs to look them up.
    Statement st = db().prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(q, pred));
    if (!st.isValid()) {
        m_failedFile = t.messageName;
        return false;
    }
    st.bindAll(params);
    if (st.step() != SQLITE_DONE) {
        db().captureError();
        m_failedFile = t.messageName;
        return false;
    }
    return true;
}

// Finds children by the old link values, not by a subquery, because update() has already rewritten
// the parent row. The three lists run in parallel: oldValues[i] and newValues[i] belong to
// fields[i]. Returns false with m_failedFile set at the first failing statement; rolling back is
// left to the caller.
bool RelationManager::cascadeChange(int table, const QVariantList& oldValues, const QVariantList& newValues,
                                    const std::vector<int>& fields)
{
    // oldValues/newValues hold the stored values of `fields` of the changed record(s).
    for (const RelationDef& r : relationTable()) {
        if (r.parent != table || r.onChange == Rule::None)
            continue;
        bool touched = false;
        QVariantList oldLink, newLink;
        for (const auto& [pf, cf] : r.links) {
            const auto it = std::find(fields.begin(), fields.end(), pf);
            // A linking field that is not among the changed ones rules the relation out; the
            // emptied oldLink makes the check below skip it. When a location's CODE changes, the
            // recursion into headers passes LOCATION alone, so the relation to the lines, linked
            // by UPI, is passed over.
            if (it == fields.end()) {
                oldLink.clear();
                break;
            }
            const int i = int(it - fields.begin());
            oldLink << oldValues[i];
            newLink << newValues[i];
            touched = touched || oldValues[i] != newValues[i];
        }
        if (!touched || oldLink.isEmpty())
            continue;
        const TableDef& c = tableDef(r.child);
        std::vector<int> childFields;
        QStringList sets, where;
        QVariantList values;
        for (int i = 0; i < int(r.links.size()); ++i) {
            const FieldDef& cf = c.fields[r.links[i].second];
            childFields.push_back(r.links[i].second);
            sets << quoted(cf.column()) + QStringLiteral(" = ?");
            // Written back into newLink so that the recursion below hands on the blank too, not
            // the parent's new value.
            if (r.onChange == Rule::Clear)
                newLink[i] = blankOf(cf);
            // The value comes from the parent's field, so it is fitted to the child's own field
            // before it is stored.
            values << detail::normalise(newLink[i], cf);
        }
        // The old values follow the new ones in the list, as WHERE follows SET: with one link,
        // parameter 1 is the new value and 2 the old.
        for (int i = 0; i < int(r.links.size()); ++i) {
            where << c.fields[r.links[i].second].equalsParameter();
            values << oldLink[i];
        }
        // The child's own children follow its linking fields first (found by their old values).
        if (!cascadeChange(r.child, oldLink, newLink, childFields))
            return false;
        Statement st = db().prepare(
            QStringLiteral("UPDATE %1 SET %2, \"_VERSION\" = \"_VERSION\" + 1 WHERE %3")
                .arg(db().qualified(c), sets.join(QStringLiteral(", ")), where.join(QStringLiteral(" AND "))));
        if (!st.isValid()) {
            m_failedFile = c.messageName;
            return false;
        }
        st.bindAll(values);
        if (st.step() != SQLITE_DONE) {
            db().captureError();
            m_failedFile = c.messageName;
            return false;
        }
    }
    return true;
}

// Returns 0 when saved, otherwise a level. Where no rule on change reaches another table, the file
// manager does the whole job; otherwise the row and its children are written in one transaction.
int RelationManager::update(Record& r, bool longMessage)
{
    const std::vector<const TableDef*> tables = reach(false);
    if (tables.size() == 1)
        return m_file.update(r, longMessage);
    if (const int l = openTables(tables))
        return l;
    // Checked before begin(), so a rejected record never opens a transaction.
    if (const int l = m_file.validateRecord(r))
        return l;
    ErrorManager& em = errors();
    if (db().begin(tables) != 0) {
        db().reportError();
        em.setFile(def().messageName);
        return int(em.throwMessage(db().writeFailureMessage(Msg::TransactionCancelled)));
    }
    // Read inside the transaction, the stored row serves twice: its version shows whether someone
    // else saved since r was read, and its linking values find the children.
    std::unique_ptr<Record> old = r.clone();
    if (m_file.fetchPosition(r.rowid, *old) != 0 || old->rowVersion != r.rowVersion) {
        db().rollback();
        em.setFile(def().messageName);
        em.throwMessage(longMessage ? Msg::RecordChangedLong : Msg::RecordChanged);
        // The buffer takes over what is stored now, dropping the user's edits; if the row can no
        // longer be read, the buffer stays as it is.
        std::unique_ptr<Record> current = r.clone();
        if (m_file.fetchPosition(r.rowid, *current) == 0)
            r.copyFrom(*current);
        return int(Level::Notify);
    }
    if (const int l = m_file.update(r, longMessage)) {
        db().rollback();
        return l;
    }
    // Collects each linking field once, even if several relations start from it. Relations without
    // a rule add their fields too; cascadeChange() passes over them.
    std::vector<int> fields;
    QVariantList oldValues, newValues;
    for (const RelationDef* rel : childRelations())
        for (const auto& link : rel->links)
            if (std::find(fields.begin(), fields.end(), link.first) == fields.end()) {
                fields.push_back(link.first);
                oldValues << def().fields[link.first].storedValue(*old);
                newValues << def().fields[link.first].storedValue(r);
            }
    m_failedFile.clear();
    const bool ok = cascadeChange(def().id, oldValues, newValues, fields);
    if (!ok || db().commit() != 0) {
        if (!ok)
            db().rollback();
        // Nothing was written: the buffer goes back to what is stored, with the user's other values.
        for (int f : fields)
            def().fields[f].set(r, def().fields[f].get(*old));
        // With the stored version back in the buffer, saving again passes the version comparison
        // above instead of being taken for another user's change.
        r.rowVersion = old->rowVersion;
        db().reportError();
        em.setFile(m_failedFile.isEmpty() ? def().messageName : m_failedFile);
        return int(em.throwMessage(Msg::UpdateError));
    }
    return 0;
}

// Returns 0 once the record is gone, Level::User if the question was declined, and Level::Notify
// if the deletion failed and was given up.
int RelationManager::deleteRecord(Record& r, bool ask)
{
    ErrorManager& em = errors();
    if (ask && em.throwMessage(Msg::ConfirmDelete) != Level::Benign)
        return int(Level::User);
    const std::vector<const TableDef*> tables = reach(true);
    if (const int l = openTables(tables))
        return l;
    // Each try begins a transaction of its own and looks the row up afresh, since it may have
    // vanished while the retry question was open.
    for (;;) {
        bool failed = false;
        if (db().begin(tables) != 0) {
            db().reportError();
            em.setFile(def().messageName);
            em.throwMessage(db().writeFailureMessage(Msg::TransactionCancelled));
            failed = true;
        } else {
            // Read to learn whether the row still exists; unlike update(), this does not compare
            // versions.
            std::unique_ptr<Record> current = r.clone();
            const int found = m_file.fetchPosition(r.rowid, *current);
            if (found != 0) {
                // Already gone (another station deleted it): what was asked for holds.
                db().commit();
                return 0;
            }
            m_failedFile.clear();
            if (!cascadeDelete(def().id, QStringLiteral("rowid = ?"), {r.rowid})) {
                db().rollback();
                db().reportError();
                em.setFile(m_failedFile.isEmpty() ? def().messageName : m_failedFile);
                em.throwMessage(db().writeFailureMessage(Msg::DeleteError));
                failed = true;
            } else if (db().commit() != 0) {
                db().reportError();
                em.setFile(def().messageName);
                em.throwMessage(db().writeFailureMessage(Msg::DeleteError));
                failed = true;
            }
        }
        if (!failed)
            return 0;
        // Asked again only where another try can help: a full disk or a damaged file stays so.
        if (db().writeFailureMessage(0) != 0 || em.throwMessage(Msg::DeleteRetry) != Level::Benign)
            return int(Level::Notify);
    }
}

// Uses the first relation that names parentId, whatever its rules. Returns Level::Notify if no
// parent row matches and Level::Program if the tables are not related; parent is filled in only on
// success.
int RelationManager::fetchParent(int parentId, const Record& child, Record& parent)
{
    for (const RelationDef* rel : parentRelations()) {
        if (rel->parent != parentId)
            continue;
        const TableDef& p = tableDef(parentId);
        QStringList where;
        QVariantList params;
        for (const auto& [pf, cf] : rel->links) {
            where << p.fields[pf].equalsParameter();
            params << def().fields[cf].storedValue(child);
        }
        FileManager& pfm = DataManagers::file(parentId);
        if (const int l = pfm.useFile())
            return l;
        // One row is asked for, in the order of the parent's first key, so among duplicate parents
        // the first in that order is taken.
        std::vector<std::unique_ptr<Record>> rows;
        if (const int l = pfm.readPage(KeyOrder::forKey(p, 0), nullptr, 1, where.join(QStringLiteral(" AND ")), params,
                                       rows))
            return l;
        if (rows.empty())
            return int(Level::Notify);
        parent.copyFrom(*rows.front());
        return 0;
    }
    return int(Level::Program);
}

// -- DataManagers -------------------------------------------------------------------------------

void DataManagers::create()
{
    // A second call keeps the existing set, and with it the references handed out earlier.
    if (managers())
        return;
    auto* m = new Managers;
    for (int id = 0; id < TableCount; ++id) {
        m->files.push_back(std::make_unique<FileManager>(tableDef(id)));
        m->relations.push_back(std::make_unique<RelationManager>(*m->files.back()));
        m->files.back()->setRelations(m->relations.back().get());
    }
    // Set only when the loop is done: until then exists() says false, and a call to file() would
    // start building another set.
    managers() = m;
}

void DataManagers::destroy()
{
    Managers* m = managers();
    if (!m)
        return;
    // In the order of creation; each relation manager goes with its file manager.
    for (int id = 0; id < TableCount; ++id) {
        // The relation manager goes first because it refers to the file manager.
        m->relations[id].reset();
        m->files[id].reset();
    }
    delete m;
    managers() = nullptr;
}

bool DataManagers::exists()
{
    return managers() != nullptr;
}

FileManager& DataManagers::file(int tableId)
{
    // Also after destroy(): a late lookup builds a new set. An id outside 0 to TableCount - 1
    // makes at() throw std::out_of_range.
    if (!managers())
        create();
    return *managers()->files.at(tableId);
}

RelationManager& DataManagers::relations(int tableId)
{
    if (!managers())
        create();
    return *managers()->relations.at(tableId);
}

} // namespace tbx
