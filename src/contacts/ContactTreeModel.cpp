/*
 * Turns the reader's locations, purchases and purchase lines into one flat vector of rows in
 * display order, in which depth is only a number on each row. A full build fills a fresh vector
 * from the top down and swaps it in with a model reset; expanding or contracting one row inserts
 * or removes just the rows below it. What stays open between builds is remembered in m_expanded as
 * pairs of level and record position. Every change of the rows must be followed by updateGuides,
 * which works out the tree lines and open flags from the levels. Read errors travel up as nonzero
 * numbers and end in readFailed.
 */
#include "ContactTreeModel.h"

#include "dictionary/FormatCigarLine.h"
#include "dictionary/Picture.h"

#include <QColor>
#include <cstdlib>

namespace tbx {

namespace {

constexpr qint32 kRed = 0x0000FF; // blue, green, red bytes
constexpr qint32 kBlue = 0xFF0000;
constexpr qint32 kWhite = 0xFFFFFF;

// A row's LEVEL is one of these, negated while it is closed with something to open under it. Depth
// is therefore compared through std::abs, and a deeper row must have the larger number.
constexpr qint32 kLocationLevel = 1;
constexpr qint32 kPurchaseLevel = 2;
constexpr qint32 kLineLevel = 3;

// The lowest byte is red, so 0xFF0000 gives QColor(0, 0, 255), blue. -1 gives an invalid colour,
// which the delegate replaces with one from the list's palette.
QColor colorOf(qint32 bgr)
{
    return bgr == -1 ? QColor() : QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

ContactTreeRow locationRow(const Location& loc)
{
    ContactTreeRow row;
    row.DISPLAY = loc.NAME;
    row.ICON = ContactTreeModel::ContactsIcon;
    row.POSITION = loc.rowid;
    row.code = loc.CODE;
    return row;
}

// With a selected background of its own and no selected text colour set here, a highlighted
// purchase can keep its red text, now on white. UPI goes into number because the lines are later
// looked up by it.
ContactTreeRow purchaseRow(const PurchaseHeader& pur)
{
    ContactTreeRow row;
    row.DISPLAY = ContactTreeModel::purchaseText(pur.PURCHASDATE);
    row.NORMALFG = kRed;
    row.SELECTEDBG = kWhite;
    row.ICON = ContactTreeModel::PurchaseIcon;
    row.POSITION = pur.rowid;
    row.number = pur.UPI;
    return row;
}

// The files' read locks held while a building reads.
class FileHold
{
public:
    // Tied to scope, so the early returns on a read error release the files too. Copying is barred
    // because a copy would release them a second time.
    explicit FileHold(ContactTreeReader& reader) : m_reader(reader) { m_reader.holdFiles(); }
    ~FileHold() { m_reader.releaseFiles(); }
    FileHold(const FileHold&) = delete;
    FileHold& operator=(const FileHold&) = delete;

private:
    ContactTreeReader& m_reader;
};

} // namespace

const QString& ContactTreeModel::rootText()
{
    static const QString text = QStringLiteral("Cigar Related Contacts");
    return text;
}

const QString& ContactTreeModel::purchaseCaption()
{
    static const QString text = QString(27, QLatin1Char(' ')) +
                                QStringLiteral("Singles  @   Price |    Boxes  @  Price ");
    return text;
}

QString ContactTreeModel::purchaseText(qint32 date)
{
    // The date in a column of its own width, so the captions of every purchase line up.
    static const Picture picture(QStringLiteral("D3"));
    return picture.formatPadded(date) + purchaseCaption();
}

ContactTreeModel::ContactTreeModel(QObject* parent) : QAbstractListModel(parent)
{}

int ContactTreeModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant ContactTreeModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const ContactTreeRow& r = m_rows[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        return r.DISPLAY;
    // No value here lets a view use its own colour, while NormalForegroundRole below hands out an
    // invalid QColor for the delegate to test.
    case Qt::ForegroundRole:
        return r.NORMALFG == -1 ? QVariant() : QVariant(colorOf(r.NORMALFG));
    case LevelRole:
        return std::abs(r.LEVEL);
    case IconRole:
        return int(r.ICON);
    // 1 is a closed row with a plus, 2 an open one with a minus, 0 no box. A row that was opened
    // but has no children has a positive LEVEL and open false, so it gets 0.
    case ExpandBoxRole:
        // The root is always open and has no box.
        return r.LEVEL < 0 ? 1 : (r.open && r.LEVEL > 0 ? 2 : 0);
    case GuidesRole:
        return int(r.guides);
    case NormalForegroundRole:
        return colorOf(r.NORMALFG);
    case SelectedForegroundRole:
        return colorOf(r.SELECTEDFG);
    case SelectedBackgroundRole:
        return colorOf(r.SELECTEDBG);
    default:
        return {};
    }
}

int ContactTreeModel::failed(int level)
{
    if (level != 0)
        emit readFailed(level);
    return level;
}

// After an error the rows read so far are still shown, and readFailed is sent only once they are
// in place and build has released the files.
int ContactTreeModel::rebuild()
{
    std::vector<ContactTreeRow> rows;
    const int level = build(false, rows);
    replace(std::move(rows));
    return failed(level);
}

int ContactTreeModel::expandAll()
{
    // Cleared first, then filled again by build with each location and purchase it reaches. After
    // an error the ones not reached are thus not remembered as open.
    m_expanded.clear();
    std::vector<ContactTreeRow> rows;
    const int level = build(true, rows);
    replace(std::move(rows));
    return failed(level);
}

int ContactTreeModel::contractAll()
{
    m_expanded.clear();
    return rebuild();
}

int ContactTreeModel::build(bool all, std::vector<ContactTreeRow>& out)
{
    const FileHold hold(m_reader);
    // Drops the cigar names kept from earlier readings, so this build reads them again.
    m_reader.forgetCigars();
    ContactTreeRow root;
    root.DISPLAY = rootText();
    // The root's children, the locations, are always listed.
    root.LOADED = 1;
    out.push_back(root);
    std::vector<Location> locations;
    const int level = m_reader.locations(locations);
    // Locations read before an error are still listed. An error further down stops the build at
    // once and is returned in place of this one.
    for (const Location& loc : locations)
        if (const int l = addLocation(loc, all, out))
            return l;
    return level;
}

int ContactTreeModel::addLocation(const Location& loc, bool all, std::vector<ContactTreeRow>& out)
{
    ContactTreeRow row = locationRow(loc);
    // Keyed by the record's position, so a location stays open when its name changes.
    const std::pair<qint32, qint64> node{kLocationLevel, row.POSITION};
    if (all || m_expanded.count(node)) {
        if (all)
            m_expanded.insert(node);
        row.LEVEL = kLocationLevel;
        row.LOADED = 1;
        out.push_back(std::move(row));
        // Takes the code from loc, as row has just been moved from. The parent is pushed before
        // its children because the order in the vector is the order on screen.
        return addPurchases(loc.CODE, all, out);
    }
    bool any = false;
    const int level = m_reader.hasPurchases(loc.CODE, &any);
    // When the look ahead failed the box stays, so the row can be tried again.
    row.LEVEL = any || level != 0 ? -kLocationLevel : kLocationLevel;
    out.push_back(std::move(row));
    return level;
}

int ContactTreeModel::addPurchases(const QString& code, bool all, std::vector<ContactTreeRow>& out)
{
    std::vector<PurchaseHeader> purchases;
    const int level = m_reader.purchases(code, purchases);
    for (const PurchaseHeader& pur : purchases)
        if (const int l = addPurchase(pur, all, out))
            return l;
    return level;
}

int ContactTreeModel::addPurchase(const PurchaseHeader& pur, bool all, std::vector<ContactTreeRow>& out)
{
    ContactTreeRow row = purchaseRow(pur);
    const std::pair<qint32, qint64> node{kPurchaseLevel, row.POSITION};
    if (all || m_expanded.count(node)) {
        if (all)
            m_expanded.insert(node);
        row.LEVEL = kPurchaseLevel;
        row.LOADED = 1;
        out.push_back(std::move(row));
        return addLines(pur.UPI, out);
    }
    bool any = false;
    const int level = m_reader.hasLines(pur.UPI, &any);
    // The same rule as for locations: a failed look ahead, like a found line, gives -2 and keeps
    // the box; only a clean reading that finds nothing gives 2.
    row.LEVEL = any || level != 0 ? -kPurchaseLevel : kPurchaseLevel;
    out.push_back(std::move(row));
    return level;
}

int ContactTreeModel::addLines(qint32 number, std::vector<ContactTreeRow>& out)
{
    std::vector<PurchaseLine> lines;
    const int level = m_reader.lines(number, lines);
    for (const PurchaseLine& line : lines) {
        ContactTreeRow row;
        // A line whose cigar can't be read is not added, and the lines after it are left out as
        // well.
        if (const int l = lineText(line, &row.DISPLAY))
            return l;
        row.NORMALFG = kBlue;
        row.SELECTEDFG = kWhite;
        row.ICON = CigarsIcon;
        row.LEVEL = kLineLevel;
        row.POSITION = line.rowid;
        out.push_back(std::move(row));
    }
    return level;
}

int ContactTreeModel::lineText(const PurchaseLine& line, QString* text)
{
    const ContactTreeReader::CigarName* cigar = nullptr;
    const int level = m_reader.cigar(line.UCI, &cigar);
    m_lineCigar.BRAND = cigar->brand;
    m_lineCigar.NAME = cigar->name;
    *text = FormatCigarLine(line.QTYBOXES, line.QTYSINGLES, false, line.PRICESINGLE, line.PRICEBOX, m_lineCigar);
    return level;
}

// The row's record read again, its text and the key of its children taken from it.
int ContactTreeModel::reread(ContactTreeRow& row, bool* found)
{
    *found = false;
    switch (std::abs(row.LEVEL)) {
    case kLocationLevel: {
        Location loc;
        const int level = m_reader.location(row.POSITION, loc, found);
        if (*found) {
            row.DISPLAY = loc.NAME;
            row.code = loc.CODE;
        }
        return level;
    }
    case kPurchaseLevel: {
        PurchaseHeader pur;
        const int level = m_reader.purchase(row.POSITION, pur, found);
        if (*found) {
            row.DISPLAY = purchaseText(pur.PURCHASDATE);
            row.number = pur.UPI;
        }
        return level;
    }
    case kLineLevel: {
        PurchaseLine line;
        int level = m_reader.line(row.POSITION, line, found);
        if (*found && level == 0)
            level = lineText(line, &row.DISPLAY);
        return level;
    }
    default:
        return 0;
    }
}

// Returns the read error, 0 when there was none or the row can't be opened. changed tells whether
// the row was worked on, and is true after a failed reading too.
int ContactTreeModel::expandRow(int r, bool* changed)
{
    if (changed)
        *changed = false;
    if (r < 0 || r >= size())
        return 0;
    // Only a row with an expand box opens: lines and the root have none, nor has a row whose last
    // reading found nothing under it.
    if (m_rows[size_t(r)].LOADED || m_rows[size_t(r)].LEVEL >= 0)
        return 0;
    const FileHold hold(m_reader);
    m_reader.forgetCigars();
    ContactTreeRow& row = m_rows[size_t(r)];
    const qint32 level = -row.LEVEL;
    bool found = false;
    int error = reread(row, &found);
    std::vector<ContactTreeRow> children;
    // Uses the code or number just read again, so children are found by the record's present key.
    // They start closed unless m_expanded still has them from before.
    if (found && error == 0)
        error = level == kLocationLevel ? addPurchases(row.code, false, children) : addLines(row.number, children);
    // Children read before an error are kept and the row counts as open. With an error and no
    // children, LOADED stays 0, which lets a later call try again.
    if (error == 0 || !children.empty()) {
        row.LOADED = 1;
        m_expanded.insert({level, row.POSITION});
    }
    // Nothing under it any more, or the record has gone: no box. A failed reading keeps the box,
    // so the row can be opened again.
    row.LEVEL = error != 0 && children.empty() ? -level : level;
    if (!children.empty()) {
        // The last row is inclusive: three children under row 4 become rows 5 to 7.
        beginInsertRows({}, r + 1, r + int(children.size()));
        // The insertion may move the whole vector, after which the reference row is no longer
        // valid. All writes through it must come before this.
        m_rows.insert(m_rows.begin() + r + 1, std::make_move_iterator(children.begin()),
                      std::make_move_iterator(children.end()));
        endInsertRows();
    }
    updateGuides();
    // The guides and open flags were worked out after the insertion was announced, so views learn
    // of them only through this signal.
    emit dataChanged(index(0), index(size() - 1));
    if (changed)
        *changed = true;
    return failed(error);
}

int ContactTreeModel::contractRow(int r, bool* changed)
{
    if (changed)
        *changed = false;
    if (r < 0 || r >= size())
        return 0;
    ContactTreeRow& row = m_rows[size_t(r)];
    const qint32 level = std::abs(row.LEVEL);
    if (!row.LOADED || level == 0 || level == kLineLevel)
        return 0;
    row.LOADED = 0;
    // The descendants' own entries stay, so they reopen with it.
    m_expanded.erase({level, row.POSITION});
    m_reader.forgetCigars();
    bool found = false;
    // Only refreshes the row's text and key. An error here does not stop the contraction; it is
    // reported at the end.
    const int error = reread(row, &found);
    int end = r + 1;
    // The descendants are the unbroken run of deeper rows. With levels 1, -2, 2, 3, 1, contracting
    // row 0 stops at end = 4 and removes rows 1 to 3.
    while (end < size() && std::abs(m_rows[size_t(end)].LEVEL) > level)
        ++end;
    // The box depends on whether rows were listed below, not on a new reading. A loaded row with
    // none stays without a box.
    row.LEVEL = end > r + 1 ? -level : level;
    if (end > r + 1) {
        beginRemoveRows({}, r + 1, end - 1);
        m_rows.erase(m_rows.begin() + r + 1, m_rows.begin() + end);
        endRemoveRows();
    }
    updateGuides();
    emit dataChanged(index(0), index(size() - 1));
    if (changed)
        *changed = true;
    return failed(error);
}

// Needs both values, since records of different levels may share a position. Gives -1 also for a
// record that exists but lies under a closed row.
int ContactTreeModel::find(qint32 level, qint64 position) const
{
    for (int r = 0; r < size(); ++r)
        if (std::abs(m_rows[size_t(r)].LEVEL) == level && m_rows[size_t(r)].POSITION == position)
            return r;
    return -1;
}

void ContactTreeModel::replace(std::vector<ContactTreeRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    // Done inside the reset, so that no view reads the new rows with old guides.
    updateGuides();
    endResetModel();
}

// Which tree lines pass each row, from the bottom up: the line of depth d runs on below a row while
// a later row of level d follows before any row of a smaller level.
void ContactTreeModel::updateGuides()
{
    // later[d] says that a row of level d follows below under the same parent. For levels 0, 1, 2,
    // 3, 2, 1 the level 3 row finds later[1] and later[2] set and gets 2 + 4 = 6; the first level
    // 2 row gets 1 for its own line going on plus 2, so 3.
    bool later[kLineLevel + 2] = {};
    for (int r = size() - 1; r >= 0; --r) {
        ContactTreeRow& row = m_rows[size_t(r)];
        const int level = std::abs(row.LEVEL);
        quint8 guides = later[level] ? 1 : 0;
        for (int d = 1; d < level; ++d)
            if (later[d])
                guides |= quint8(1u << d);
        row.guides = guides;
        row.open = r + 1 < size() && std::abs(m_rows[size_t(r) + 1].LEVEL) > level;
        later[level] = true;
        // Deeper rows further down belong to this row, so their lines must not run on into the
        // rows above it.
        for (int d = level + 1; d <= kLineLevel; ++d)
            later[d] = false;
    }
}

} // namespace tbx
