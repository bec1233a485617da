#pragma once
#include "runtime/ProcedureWindow.h"

class QPushButton;
class QSpinBox;

namespace tbx {

// "Cigar Tasting Sheets": asks how many blank tasting sheets to print (2 to 1000 by twos; any
// number in the range may be typed), rebuilds the work file with one record per sheet and prints
// them, then closes. A module window of the frame.
class PrintTastingSheets : public ProcedureWindow
{
    Q_OBJECT
public:
    PrintTastingSheets();

    QSpinBox* countBox() const { return m_count; }
    QPushButton* printButton() const { return m_print; }
    QPushButton* exitButton() const { return m_exit; }

protected:
    bool init() override;
    void kill() override;

private:
    void print();

    QSpinBox* m_count = nullptr;
    QPushButton* m_print = nullptr;
    QPushButton* m_exit = nullptr;
    bool m_workOpen = false;
};

} // namespace tbx
