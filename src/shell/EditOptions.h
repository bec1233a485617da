#pragma once
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

#include <utility>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace tbx {

class PictureSpinBox;

// "User Preferences": edits the one configuration record. Opens on the stored record with the
// defaults filled in where a value is zero; OK checks the record's rules, rewrites it and reloads
// the preferences into the globals; Cancel writes nothing.
class EditOptions : public ProcedureWindow
{
    Q_OBJECT
public:
    explicit EditOptions(QWidget* parent = nullptr);

    // The defaults filled in where the stored value is zero.
    static void fillDefaults(ConfigRecord& cfg);

    QTabWidget* tabs() const { return m_tabs; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }
    QStatusBar* statusBar() const { return ownStatusBar(); }
    QLabel* statusZone(int zone) const;

protected:
    bool init() override;
    void kill() override;

private:
    void buildStartUpTab();
    void buildDefaultsTab();
    void showRecord();
    bool copyControlsToRecord();
    // Each spin box with the index of its field in the record.
    std::vector<std::pair<PictureSpinBox*, int>> spinFields() const;
    void focusSpin(PictureSpinBox* spin);
    void accept();

    ConfigRecord CFG;
    bool m_fileOpen = false;
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_openCigar = nullptr;
    QCheckBox* m_openHumidor = nullptr;
    QCheckBox* m_openPurchase = nullptr;
    QCheckBox* m_openContacts = nullptr;
    QCheckBox* m_showPrice = nullptr;
    PictureSpinBox* m_maxGauge = nullptr;
    PictureSpinBox* m_maxLength = nullptr;
    PictureSpinBox* m_defaultRank = nullptr;
    PictureSpinBox* m_defaultGauge = nullptr;
    PictureSpinBox* m_defaultLength = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_zone2 = nullptr;
};

} // namespace tbx
