#pragma once
#include "dictionary/CigarLookup.h"

#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

#include <QRect>
#include <functional>

class QLabel;
class QPushButton;

namespace tbx {

class BrowseModel;
class BrowseView;
class EditInPlace;
class HeaderGroup;
class ResizeKeeper;

// "Humidors and their Content": the humidors on the left, the contents of the highlighted one on the
// right. Humidors are inserted, renamed and deleted in place in their list (a rename is carried to
// the contents, a delete takes them along); cigars come in through the Select button, which runs the
// cigar multi-select for the highlighted humidor, and their quantities are typed in place.
//
// Two things this window settles for itself: Insert in the contents list (its key or its menu) runs
// the multi-select as Select does, since an empty line would hold no cigar; and Select and the
// contents' requests are disabled while there is no humidor, so nothing is ever asked for none.
class BrowseHumidor : public ProcedureWindow
{
    Q_OBJECT
public:
    // Ranking stands on the second line, under Brand.
    enum ContentsColumn { ColBrand, ColName, ColSingles, ColBoxes, ColRanking, ContentsColumnCount };
    static constexpr int DesignWidth = 420; // dialog units
    static constexpr int DesignHeight = 200;

    // The multi-select the Select button runs for a humidor reference; tests put a stand-in here.
    using SelectFactory = std::function<ProcedureWindow*(const QString& humidorReference)>;
    static void setSelectFactory(SelectFactory factory);

    BrowseHumidor();
    ~BrowseHumidor() override;

    BrowseModel* humidorModel() const { return m_humModel; }
    BrowseView* humidorList() const { return m_humList; }
    EditInPlace* humidorEdit() const { return m_humEdit; }
    BrowseModel* contentsModel() const { return m_lineModel; }
    BrowseView* contentsList() const { return m_lineList; }
    EditInPlace* contentsEdit() const { return m_lineEdit; }
    HeaderGroup* contentsHeader() const { return m_group; }
    QPushButton* insertButton() const { return m_insert; }
    QPushButton* changeButton() const { return m_change; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* closeButton() const { return m_close; }
    QPushButton* helpButton() const { return m_help; }
    QPushButton* contentsInsertButton() const { return m_lineInsert; }
    QPushButton* contentsChangeButton() const { return m_lineChange; }
    QPushButton* contentsDeleteButton() const { return m_lineDelete; }

    // The highlighted humidor's reference; false when the list is empty.
    bool currentReference(QString* reference) const;
    // The text shown on a contents row's second line (the cigar's ranking).
    QString rankingText(int row) const;

    // Deletes the highlighted humidor with its contents, or the highlighted line, after asking;
    // false when nothing was deleted.
    bool deleteHumidor();
    bool deleteLine();
    // Runs the multi-select for the highlighted humidor; false when there is none or the window waits.
    bool selectContents();

protected:
    bool init() override;
    void kill() override;
    bool okToClose() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void buildHumidorList();
    void buildContentsList();
    void showContents(bool reread);
    void updateButtons();
    void showContextMenu(BrowseView* list, const QPoint& pos);
    void afterButton();

    bool m_tablesOpen = false;
    int m_refField = -1;
    bool m_shownAny = false;
    QString m_shownRef;
    CigarLookup m_cigars;

    BrowseModel* m_humModel = nullptr;
    BrowseView* m_humList = nullptr;
    EditInPlace* m_humEdit = nullptr;
    BrowseModel* m_lineModel = nullptr;
    BrowseView* m_lineList = nullptr;
    EditInPlace* m_lineEdit = nullptr;
    HeaderGroup* m_group = nullptr;
    QPushButton* m_insert = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_select = nullptr;
    QLabel* m_hygro = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_lineInsert = nullptr;
    QPushButton* m_lineChange = nullptr;
    QPushButton* m_lineDelete = nullptr;
    QPushButton* m_help = nullptr;

    ResizeKeeper* m_sizes = nullptr;
};

} // namespace tbx
