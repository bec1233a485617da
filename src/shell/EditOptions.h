#pragma once
#include "dictionary/Records.h"
#include "runtime/ProcedureWindow.h"

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;
class QStatusBar;
class QTabWidget;

namespace tbx {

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
    void copyControlsToRecord();
    void accept();

    ConfigRecord CFG;
    bool m_fileOpen = false;
    QTabWidget* m_tabs = nullptr;
    QCheckBox* m_openCigar = nullptr;
    QCheckBox* m_openHumidor = nullptr;
    QCheckBox* m_openPurchase = nullptr;
    QCheckBox* m_openContacts = nullptr;
    QCheckBox* m_showPrice = nullptr;
    QSpinBox* m_maxGauge = nullptr;
    QDoubleSpinBox* m_maxLength = nullptr;
    QSpinBox* m_defaultRank = nullptr;
    QSpinBox* m_defaultGauge = nullptr;
    QDoubleSpinBox* m_defaultLength = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_zone2 = nullptr;
};

} // namespace tbx
