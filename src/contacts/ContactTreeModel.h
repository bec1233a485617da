#pragma once
#include "ContactTreeReader.h"

#include <QAbstractListModel>
#include <set>
#include <utility>
#include <vector>

namespace tbx {

// One row of the contact tree as shown: its text, colours (blue, green, red numbers, -1 the
// default), icon and level, whether its children are in the list, and the position of its record.
struct ContactTreeRow
{
    QString DISPLAY;
    qint32 NORMALFG = -1;
    qint32 NORMALBG = -1;
    qint32 SELECTEDFG = -1;
    qint32 SELECTEDBG = -1;
    qint16 ICON = 0;
    // 0 to 3; negative when the row has children that are not shown (it then has an expand box).
    qint32 LEVEL = 0;
    qint16 LOADED = 0;
    qint64 POSITION = 0; // the record's position; 0 for the root

    // What finds the row's children: a location's code, a purchase's number.
    QString code;
    qint32 number = 0;
    // Bit d (1..3): the tree line of depth d runs on below this row; bit 0: a later sibling follows.
    quint8 guides = 0;
    // Whether rows of a deeper level follow directly (the row is open and has children).
    bool open = false;
};

// The contact tree as a list of rows in display order, with the list of expanded rows (level and
// position) that lets a rebuild reopen what was open. Root, locations by code and name, each
// location's purchases newest first, each purchase's lines in sequence order. Only what the open
// rows show is read; a closed row reads one record ahead, to know whether it has an expand box.
//
// A read error stops the reading where it happened; the error manager has shown it, and the rows
// read so far stay.
class ContactTreeModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role {
        LevelRole = Qt::UserRole + 1, // |LEVEL|
        IconRole, // ICON
        ExpandBoxRole, // 0 none, 1 closed (+), 2 open (-)
        GuidesRole,
        NormalForegroundRole,
        SelectedForegroundRole,
        SelectedBackgroundRole,
    };
    enum Icon { NoIcon = 0, CigarsIcon = 1, ContactsIcon = 2, PurchaseIcon = 3 };

    static const QString& rootText();
    // What follows a purchase's date: the column captions of its lines.
    static const QString& purchaseCaption();
    static QString purchaseText(qint32 date);

    explicit ContactTreeModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const ContactTreeRow& row(int r) const { return m_rows[size_t(r)]; }
    int size() const { return int(m_rows.size()); }
    // The expanded-node list: (level, position) of each row to open when it is built.
    const std::set<std::pair<qint32, qint64>>& expandedNodes() const { return m_expanded; }

    // Builds the list again; the expanded rows reopen. Each returns the level of a read error, 0 when done.
    int rebuild();
    // Forgets what was open and builds with every location and purchase open (and recorded so).
    int expandAll();
    // Forgets what was open and builds with the locations closed.
    int contractAll();
    // Opens a closed row with its children directly below it, or closes an open one taking its
    // descendants out (their own openness is kept for the next time). *changed tells whether it did.
    int expandRow(int r, bool* changed = nullptr);
    int contractRow(int r, bool* changed = nullptr);
    // The first row with that level and position, -1 when there is none.
    int find(qint32 level, qint64 position) const;

signals:
    // A read failed and the list holds what was read up to there.
    void readFailed(int level);

private:
    int build(bool all, std::vector<ContactTreeRow>& out);
    int addLocation(const Location& loc, bool all, std::vector<ContactTreeRow>& out);
    int addPurchases(const QString& code, bool all, std::vector<ContactTreeRow>& out);
    int addPurchase(const PurchaseHeader& pur, bool all, std::vector<ContactTreeRow>& out);
    int addLines(qint32 number, std::vector<ContactTreeRow>& out);
    int lineText(const PurchaseLine& line, QString* text);
    int reread(ContactTreeRow& row, bool* found);
    void replace(std::vector<ContactTreeRow> rows);
    void updateGuides();
    int failed(int level);

    std::vector<ContactTreeRow> m_rows;
    std::set<std::pair<qint32, qint64>> m_expanded;
    ContactTreeReader m_reader;
    Cigar m_lineCigar;
};

} // namespace tbx
